// The rate as the screen and the log print it, rounded to single precision at every step.
#include "driver/rate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/driver/rate_cases.h"

namespace {

TEST(Rate, EveryStepIsSinglePrecision) {
  for (const RateCase& c : kRateCases) {
    char printed[64];
    snprintf(printed, sizeof printed, "%-12.3f", RateOf(c.count, c.startMs, c.endMs));
    EXPECT_EQ(std::string(printed), c.printed)
        << c.count << " iterations from " << c.startMs << " ms to " << c.endMs << " ms";
  }
}

// The swarm's and the peers' rate: double precision over exact nanoseconds, none for an
// interval that is not positive.
TEST(Rate, FromNanosecondsIsExactAndZeroWithoutAnInterval) {
  const struct {
    int64_t count;
    int64_t elapsedNs;
    double rate;
  } cases[] = {
      {1000, 1000000000, 1000.0},
      {93654000, 1000003231, 93654000.0 * 1e9 / 1000003231.0},  // no cut to milliseconds
      {50, 999999999, 50.0 * 1e9 / 999999999.0},
      {7, 0, 0.0},
      {7, -5, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RateFromNs(c.count, c.elapsedNs), c.rate) << c.count << " in " << c.elapsedNs;
  }
}

// The stop test's whole seconds: cut toward zero after a single-precision division.
TEST(Rate, WholeSecondsAreCutTowardZero) {
  const struct {
    int64_t startMs;
    int64_t nowMs;
    int64_t seconds;
  } cases[] = {{0, 999, 0}, {0, 1000, 1}, {5, 2004, 1}, {5, 2005, 2}, {100, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(WholeSecondsBetween(c.startMs, c.nowMs), c.seconds) << c.startMs << ".." << c.nowMs;
  }
}

}  // namespace
