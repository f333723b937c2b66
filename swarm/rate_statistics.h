// Summaries of a set of rates: the median and spread of the clients' rates in a run, and of
// the aggregate rates of a client count's repeated runs.
#pragma once

#include <vector>

struct RateSpread {
  double median = 0.0;  // an even count's median is the mean of the middle two
  double min = 0.0;
  double max = 0.0;
  // The coefficient of variation: the sample standard deviation (n - 1) over the mean; 0 for
  // fewer than two rates or a zero mean.
  double cv = 0.0;
};

// All zero for no rates.
RateSpread SpreadOf(std::vector<double> rates);
