// The line that a run appends to the results log.
#pragma once

// Appends "yyyy/mm/dd hh:mm:ss, rate" to the log, at the local time now. A log that does not
// open is passed over in silence.
void AppendLogLine(const char* logFileName, float rate);
