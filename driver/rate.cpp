#include "driver/rate.h"

float RateOf(int64_t count, int64_t startMs, int64_t endMs) {
  float seconds = static_cast<float>(endMs - startMs) / 1000.0F;
  return static_cast<float>(count) / seconds;
}
