// The line that a run appends to the results log, the one format that zorbinel and
// zorbinel-swarm write and that zorbinel-plot reads.
#pragma once

// Appends "yyyy/mm/dd hh:mm:ss, rate" ("%-12.3f") to the log, at the local time now, then
// `fields` (zorbinel-swarm's figures of a fixed rate, ", name value" each; "" for none).
// Returns false when the log did not open or the line could not be written.
bool AppendLogLine(const char* logFileName, double rate, const char* fields = "");
