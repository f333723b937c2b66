/*
 * Does the arithmetic declared in rate.h; each cast to float keeps that step in single precision.
 */
#include "driver/rate.h"

float RateOf(int64_t count, int64_t startMs, int64_t endMs) {
  float seconds = static_cast<float>(endMs - startMs) / 1000.0F;
  return static_cast<float>(count) / seconds;
}

double RateFromNs(int64_t count, int64_t elapsedNs) {
  if (elapsedNs <= 0) return 0.0;
  return static_cast<double>(count) * 1e9 / static_cast<double>(elapsedNs);
}

int64_t WholeSecondsBetween(int64_t startMs, int64_t nowMs) {
  float seconds = static_cast<float>(nowMs - startMs) / 1000.0F;
  // Cut toward zero: 1999 ms gives 1.999, then 1.
  return static_cast<int64_t>(seconds);
}
