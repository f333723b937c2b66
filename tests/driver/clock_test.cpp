// The time stamps and the run clock: a stamp is the wall-clock time at start-up advanced by the
// run clock, so the stamps of a run lie exactly as far apart as its clock readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "driver/platform.h"

namespace {

int64_t WallClockMs() {
  time_t seconds = 0;
  unsigned short milliseconds = 0;
  WallClockNow(&seconds, &milliseconds);
  return int64_t{seconds} * 1000 + milliseconds;
}

// Each stamp read between two run clock readings bounds the stamp's distance from the run
// clock; every such range must hold one and the same distance. Two clocks cut to milliseconds
// apart drift in and out of these ranges by a millisecond.
TEST(Clock, StampsFollowTheRunClock) {
  int64_t lowest = INT64_MIN;
  int64_t highest = INT64_MAX;
  for (int i = 0; i < 200; ++i) {
    int64_t before = RunClockMs();
    int64_t stamp = WallClockMs();
    int64_t after = RunClockMs();
    lowest = std::max(lowest, stamp - after);
    highest = std::min(highest, stamp - before);
    ASSERT_LE(lowest, highest) << "at reading " << i;
    std::this_thread::sleep_for(std::chrono::microseconds(700));
  }
}

}  // namespace
