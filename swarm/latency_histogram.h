// Per-iteration latencies in nanoseconds, counted in log-linear buckets: values below 64 each
// have a bucket of their own; above, every power-of-two group is cut into 64 equal sub-buckets,
// so a bucket is never wider than 1/64 (1.6 %) of its lower bound. Histograms of many clients
// merge by adding their counts, which keeps percentiles exact to the bucket.
#pragma once

#include <array>
#include <cstdint>

constexpr int kSubBucketBits = 6;
constexpr uint64_t kSubBuckets = uint64_t{1} << kSubBucketBits;
// Group 0 holds 0..63 one by one; groups 1 to 58 cover [64 << (g - 1), 128 << (g - 1)).
constexpr int kLatencyGroups = 64 - kSubBucketBits + 1;
constexpr int kLatencyBuckets = kLatencyGroups * static_cast<int>(kSubBuckets);

struct LatencyHistogram {
  std::array<uint64_t, kLatencyBuckets> counts;
  uint64_t max;  // the largest value recorded, exact
};

struct LatencyBucket {
  uint64_t lower;  // inclusive
  uint64_t upper;  // exclusive
};

void ClearLatencies(LatencyHistogram* histogram);

// The bucket that holds value, and that bucket's bounds.
int LatencyBucketOf(uint64_t value);
LatencyBucket LatencyBucketBounds(int index);

// Counts `iterations` iterations of `nanoseconds` each.
void RecordLatency(LatencyHistogram* histogram, uint64_t nanoseconds, uint64_t iterations);

// One batch: batchSize iterations of batchNanoseconds / batchSize each.
void RecordBatch(LatencyHistogram* histogram, uint64_t batchNanoseconds, int batchSize);

// Adds `from`'s counts to `into`.
void MergeLatencies(LatencyHistogram* into, const LatencyHistogram& from);

uint64_t LatencyTotal(const LatencyHistogram& histogram);

// The value at `percent` (0 < percent <= 100) of the recorded iterations: the highest value of
// the bucket that holds it, never above the exact maximum. 0 when nothing was recorded.
uint64_t LatencyPercentile(const LatencyHistogram& histogram, double percent);
