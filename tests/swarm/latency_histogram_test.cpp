/*
 * Tests the fixed-bucket latency histogram. LatencyBucketOf maps a value to a bucket, and
 * LatencyBucketBounds gives that bucket's half-open [lower, upper) range. Together the buckets
 * tile 0 to kHighestTrackableNs at two significant digits. Merges add counts bucket by bucket.
 * Percentiles walk the cumulative counts and answer with the highest value of the bucket reached,
 * capped at the recorded maximum.
 */
#include "swarm/latency_histogram.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<LatencyHistogram> Empty() {
  auto histogram = std::make_unique<LatencyHistogram>();
  ClearLatencies(histogram.get());
  return histogram;
}

TEST(LatencyHistogram, EveryValueFallsInABucketOfTwoSignificantDigits) {
  const uint64_t values[] = {0,
                             1,
                             127,
                             255,
                             256,
                             257,
                             511,
                             512,
                             1000,
                             4095,
                             4096,
                             812345,
                             1000000007,
                             123456789012,
                             uint64_t{1} << 40,
                             kHighestTrackableNs - 1,
                             kHighestTrackableNs};
  // For example, a bucket starting at 1000 must be wider than 3.9 and no wider than 7.8.
  for (uint64_t value : values) {
    int index = LatencyBucketOf(value);
    ASSERT_GE(index, 0) << value;
    ASSERT_LT(index, kLatencyBuckets) << value;
    LatencyBucket bucket = LatencyBucketBounds(index);
    EXPECT_LE(bucket.lower, value);
    EXPECT_LT(value, bucket.upper);
    if (value >= 256) {
      // HdrHistogram's two digits: 1/128 of the lower bound at most, more than 1/256.
      double width = static_cast<double>(bucket.upper - bucket.lower);
      EXPECT_LE(width / static_cast<double>(bucket.lower), 1.0 / 128) << value;
      EXPECT_GT(width / static_cast<double>(bucket.lower), 1.0 / 256) << value;
    } else {
      EXPECT_EQ(bucket.upper, value + 1) << "small values are counted exactly";
    }
  }
}

TEST(LatencyHistogram, BucketsTileTheRangeInOrder) {
  EXPECT_EQ(LatencyBucketBounds(0).lower, 0u);
  // Adjacent buckets share a bound, so each trackable value lands in exactly one bucket, and each
  // lower bound maps back to its own bucket.
  for (int i = 0; i + 1 < kLatencyBuckets; ++i) {
    ASSERT_EQ(LatencyBucketBounds(i).upper, LatencyBucketBounds(i + 1).lower) << i;
    ASSERT_EQ(LatencyBucketOf(LatencyBucketBounds(i).lower), i);
  }
  EXPECT_EQ(LatencyBucketBounds(kLatencyBuckets - 1).upper, kHighestTrackableNs + 1);
}

TEST(LatencyHistogram, ALongerValueCountsInTheLastBucketAndKeepsItsMaximum) {
  auto histogram = Empty();
  const uint64_t beyond[] = {kHighestTrackableNs + 1, uint64_t{1} << 63, UINT64_MAX};
  for (uint64_t value : beyond) EXPECT_EQ(LatencyBucketOf(value), kLatencyBuckets - 1) << value;
  RecordLatency(histogram.get(), 5, 1);
  RecordLatency(histogram.get(), UINT64_MAX, 1);
  // The out-of-range value counts in the last bucket while max keeps its true value. The 100th
  // percentile still answers kHighestTrackableNs, the last bucket's highest value.
  EXPECT_EQ(histogram->counts[kLatencyBuckets - 1], 1u);
  EXPECT_EQ(histogram->max, UINT64_MAX);
  EXPECT_EQ(LatencyPercentile(*histogram, 100.0), kHighestTrackableNs);
}

TEST(LatencyHistogram, ABatchCountsAsBatchSizeIterationsOfItsShare) {
  auto histogram = Empty();
  // The batch size becomes the count and the integer share becomes the value. So 812345 / 1000 =
  // 812 goes to 812's bucket, and 49 / 50 = 0 goes to bucket 0. The maximum is the larger share,
  // 812, not a batch's total.
  RecordBatch(histogram.get(), 812345, 1000);  // 812.345 ns each
  RecordBatch(histogram.get(), 49, 50);        // under a nanosecond each
  EXPECT_EQ(LatencyTotal(*histogram), 1050u);
  EXPECT_EQ(histogram->counts[static_cast<size_t>(LatencyBucketOf(812))], 1000u);
  EXPECT_EQ(histogram->counts[0], 50u);
  EXPECT_EQ(histogram->max, 812u);
}

TEST(LatencyHistogram, MergingAddsCountsAndKeepsTheHighestMaximum) {
  auto first = Empty();
  auto second = Empty();
  auto together = Empty();
  const uint64_t values[] = {5, 700, 700, 90000, 3, 1234567};
  // Weights i + 1 give the total 1 + 2 + ... + 6 = 21.
  for (size_t i = 0; i < 6; ++i) {
    RecordLatency(i % 2 == 0 ? first.get() : second.get(), values[i], i + 1);
    RecordLatency(together.get(), values[i], i + 1);
  }
  MergeLatencies(first.get(), *second);
  EXPECT_EQ(first->counts, together->counts);
  EXPECT_EQ(first->max, 1234567u);
  EXPECT_EQ(LatencyTotal(*first), 21u);
}

TEST(LatencyHistogram, PercentilesComeFromTheMergedCountsAndRise) {
  auto histogram = Empty();
  EXPECT_EQ(LatencyPercentile(*histogram, 50.0), 0u) << "nothing recorded";
  // Of 1000 counts, 900 sit at 100, so up to 90 % stays in its bucket. At 90.1 % the 901st count
  // falls in 1000's bucket, whose highest value is 1003. At 99.9 % the 999th count falls in
  // 20000's bucket, ending at 20095. At 100 % the answer is capped at the maximum, 100000.
  RecordLatency(histogram.get(), 100, 900);
  RecordLatency(histogram.get(), 1000, 90);
  RecordLatency(histogram.get(), 20000, 9);
  RecordLatency(histogram.get(), 100000, 1);
  struct Case {
    double percent;
    uint64_t expected;  // the highest value of the bucket, at most the maximum
  } cases[] = {
      {50.0, 100}, {90.0, 100}, {90.1, 1003}, {99.0, 1003}, {99.9, 20095}, {100.0, 100000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LatencyPercentile(*histogram, c.percent), c.expected) << c.percent;
  }
}

}  // namespace
