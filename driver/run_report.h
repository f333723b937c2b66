// The result of a completed run: its rate, and the line appended to the results log.
#pragma once

#include <cstdint>

// Iterations per second between two run-clock readings, in single precision.
float RateOf(int64_t count, int64_t startMs, int64_t endMs);

// Appends "yyyy/mm/dd hh:mm:ss, rate" to the log, at the local time now. A log that does not
// open is passed over in silence.
void AppendLogLine(const char* logFileName, float rate);
