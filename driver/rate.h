// Rates and the run's stop test: the arithmetic every program of the project shares.
#pragma once

#include <cstdint>

// zorbinel's rate of a completed run, as the screen and the results log both print it:
// iterations per second in single precision: the interval in milliseconds and the count are
// each made single precision, the interval is divided by 1000 first, then the count by it.
// Every build rounds each step to single precision, so the screen and the log agree.
float RateOf(int64_t count, int64_t startMs, int64_t endMs);

// Iterations per second over an interval of the monotonic clock in nanoseconds, in double
// precision (zorbinel-swarm, the benchmarks' peers); 0 for an interval that is not positive.
double RateFromNs(int64_t count, int64_t elapsedNs);

// Whole seconds between two readings of the run clock, as the stop test counts them: in
// single precision, cut toward zero.
int64_t WholeSecondsBetween(int64_t startMs, int64_t nowMs);
