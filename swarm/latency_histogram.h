// Per-iteration latencies in nanoseconds, counted in HdrHistogram's bucket layout with two
// significant digits, so that a histogram encodes exactly into HdrHistogram's formats: values
// below 256 each have a bucket of their own; above, every power-of-two range is cut into 128
// equal buckets, so a bucket is never wider than 1/128 (0.8 %) of its lower bound. The layout
// tracks values up to kHighestTrackableNs (about 39 hours); a longer value is counted in the
// last bucket, and the exact maximum is kept beside the counts. Histograms of many clients
// merge by adding their counts, which keeps percentiles exact to the bucket.
#pragma once

#include <array>
#include <cstdint>

// HdrHistogram's parameters of this layout, written into every encoded histogram.
constexpr int kSignificantDigits = 2;
constexpr uint64_t kLowestDiscernibleNs = 1;
constexpr uint64_t kHighestTrackableNs = (uint64_t{1} << 47) - 1;

// 256 sub-buckets; bucket 0 holds 0..255 one by one, bucket b >= 1 the upper half of its range,
// [128 << b, 256 << b), in 128 steps of 1 << b.
constexpr int kSubBucketHalfBits = 7;
constexpr uint64_t kSubBucketHalf = uint64_t{1} << kSubBucketHalfBits;
constexpr int kLatencyRanges = 47 - kSubBucketHalfBits;  // buckets 0..39 cover [0, 2^47)
constexpr int kLatencyBuckets = (kLatencyRanges + 1) * static_cast<int>(kSubBucketHalf);

struct LatencyHistogram {
  std::array<uint64_t, kLatencyBuckets> counts;
  uint64_t max;  // the largest value recorded, exact
};

struct LatencyBucket {
  uint64_t lower;  // inclusive
  uint64_t upper;  // exclusive
};

void ClearLatencies(LatencyHistogram* histogram);

// The bucket that holds value (the last one for any value above kHighestTrackableNs), and that
// bucket's bounds.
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
