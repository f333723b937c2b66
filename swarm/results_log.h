// The results log: one line per run, in zorbinel's format, so readers of its logs read these.
#pragma once

// Appends "yyyy/mm/dd hh:mm:ss, rate" at the local time now. False when the log does not open.
bool AppendResultsLine(const char* logName, double rate);
