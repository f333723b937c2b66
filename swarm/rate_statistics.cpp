/*
 * Sorts its own copy of the rates, reads the median and extremes from the sorted order, and
 * computes the coefficient of variation in two passes around the mean.
 */
#include "swarm/rate_statistics.h"

#include <algorithm>
#include <cmath>

RateSpread SpreadOf(std::vector<double> rates) {
  RateSpread spread;
  if (rates.empty()) return spread;
  std::sort(rates.begin(), rates.end());
  size_t middle = rates.size() / 2;
  // For {2, 4, 6, 8}, middle is 2, so the median is (4 + 6) / 2 = 5.
  spread.median = rates.size() % 2 == 1 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2.0;
  spread.min = rates.front();
  spread.max = rates.back();
  if (rates.size() < 2) return spread;
  double sum = 0.0;
  for (double rate : rates) sum += rate;
  double mean = sum / static_cast<double>(rates.size());
  // A zero mean would make the division below meaningless, so cv stays 0.
  if (mean == 0.0) return spread;
  double squares = 0.0;
  for (double rate : rates) squares += (rate - mean) * (rate - mean);
  spread.cv = std::sqrt(squares / static_cast<double>(rates.size() - 1)) / mean;
  return spread;
}
