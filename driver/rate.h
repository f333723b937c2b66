// The rate of a completed run, as the screen and the results log both print it.
#pragma once

#include <cstdint>

// Iterations per second in single precision: the interval in milliseconds and the count are
// each made single precision, the interval is divided by 1000 first, then the count by it.
// Every build rounds each step to single precision, so the screen and the log agree.
float RateOf(int64_t count, int64_t startMs, int64_t endMs);
