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

}  // namespace
