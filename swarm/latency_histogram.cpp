#include "swarm/latency_histogram.h"

#include <cmath>

namespace {

// The bucket of a value: 0 below 256, otherwise its highest bit's position minus 7.
int RangeOf(uint64_t value) {
  return 63 - __builtin_clzll(value | (2 * kSubBucketHalf - 1)) - kSubBucketHalfBits;
}

}  // namespace

void ClearLatencies(LatencyHistogram* histogram) {
  histogram->counts.fill(0);
  histogram->max = 0;
}

int LatencyBucketOf(uint64_t value) {
  if (value > kHighestTrackableNs) value = kHighestTrackableNs;
  int range = RangeOf(value);
  // Bucket 0 fills indexes 0..255; bucket b >= 1 indexes (b + 1) * 128 .. (b + 2) * 128 - 1.
  return (range << kSubBucketHalfBits) + static_cast<int>(value >> range);
}

LatencyBucket LatencyBucketBounds(int index) {
  auto position = static_cast<unsigned>(index);
  if (position < 2 * kSubBucketHalf) return {position, position + 1};
  unsigned range = (position >> kSubBucketHalfBits) - 1;
  uint64_t sub = kSubBucketHalf + (position & (kSubBucketHalf - 1));
  return {sub << range, (sub + 1) << range};
}

void RecordLatency(LatencyHistogram* histogram, uint64_t nanoseconds, uint64_t iterations) {
  if (iterations == 0) return;
  histogram->counts[static_cast<size_t>(LatencyBucketOf(nanoseconds))] += iterations;
  if (nanoseconds > histogram->max) histogram->max = nanoseconds;
}

void RecordBatch(LatencyHistogram* histogram, uint64_t batchNanoseconds, int batchSize) {
  if (batchSize <= 0) return;
  auto size = static_cast<uint64_t>(batchSize);
  RecordLatency(histogram, batchNanoseconds / size, size);
}

void MergeLatencies(LatencyHistogram* into, const LatencyHistogram& from) {
  for (size_t i = 0; i < into->counts.size(); ++i) into->counts[i] += from.counts[i];
  if (from.max > into->max) into->max = from.max;
}

uint64_t LatencyTotal(const LatencyHistogram& histogram) {
  uint64_t total = 0;
  for (uint64_t count : histogram.counts) total += count;
  return total;
}

uint64_t LatencyPercentile(const LatencyHistogram& histogram, double percent) {
  uint64_t total = LatencyTotal(histogram);
  if (total == 0) return 0;
  // The smallest value with at least `percent` of the iterations at or below it.
  // The slight shrink keeps a product such as 99.9 % of 1000 (999.0000000000001) from
  // rounding up to the next iteration.
  double exact = percent * static_cast<double>(total) / 100.0;
  double wanted = std::ceil(exact - exact * 1e-12);
  uint64_t rank = wanted < 1.0 ? 1 : static_cast<uint64_t>(wanted);
  if (rank > total) rank = total;
  uint64_t seen = 0;
  for (int i = 0; i < kLatencyBuckets; ++i) {
    seen += histogram.counts[static_cast<size_t>(i)];
    if (seen >= rank) {
      uint64_t highest = LatencyBucketBounds(i).upper - 1;
      return highest < histogram.max ? highest : histogram.max;
    }
  }
  return histogram.max;
}
