// Rates with the text that both the screen and the results log print for them ("%-12.3f").
// Each step rounds to single precision; extended precision would print the other figure
// (3636000 over 1001 ms: 3632367.632 unrounded, 3632367.500 in single precision).
#pragma once

#include <cstdint>

struct RateCase {
  int64_t count;
  int64_t startMs;
  int64_t endMs;
  const char* printed;
};

constexpr RateCase kRateCases[] = {
    {3636000, 0, 1001, "3632367.500 "},   {19930000, 3, 1007, "19850598.000"},
    {123456789, 0, 999, "123580368.000"}, {7000, 17, 10016, "700.070     "},
    {50, 0, 1000, "50.000      "},
};
