// The timing rules the peer loops share with zorbinel's own loop, taken from the driver itself
// (zorbinel_platform): the run clock read once per batch, the stop test after the first batch
// that brings the elapsed time to the requested whole seconds, and the rate computed and
// printed the way zorbinel prints it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/platform.h"
#include "driver/rate.h"

inline void PrintRate(int64_t count, int64_t startMs, int64_t endMs) {
  printf("Iterations/s: %-12.3f\n", static_cast<double>(RateOf(count, startMs, endMs)));
}

// Reads a run time in whole seconds; values below 1 become 1, as with zorbinel's /R.
inline int ParseSeconds(const char* text) {
  long value = 0;
  if (sscanf(text, "%ld", &value) != 1 || value < 1) return 1;
  return value > 3600 ? 3600 : static_cast<int>(value);
}
