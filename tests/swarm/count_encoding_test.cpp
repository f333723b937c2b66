/*
 * Tests the compact byte form of a latency histogram's counts. Each number is zigzag-mapped and
 * written seven bits per byte, using at most nine bytes. Counts run from bucket zero up to the
 * last non-empty bucket, and runs of empty buckets fold into one number. The encoded bytes must
 * add back into a histogram exactly. Merging two encodings must give the same bytes as encoding
 * the merged histogram. Input that is cut short, overlong, or runs past the last bucket must be
 * refused whole, adding nothing.
 */
#include "swarm/count_encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<LatencyHistogram> Empty() {
  auto histogram = std::make_unique<LatencyHistogram>();
  ClearLatencies(histogram.get());
  return histogram;
}

Bytes Encoded(const LatencyHistogram& histogram) {
  Bytes bytes;
  EncodeCounts(histogram, &bytes);
  return bytes;
}

// Traced for 456: zigzag doubles a non-negative value to 912, whose low seven bits 0x10 go out
// with the continuation bit as 0x90 and the remaining 7 as 0x07; -456 maps to 911, hence 0x8f. The
// ninth byte holds a full eight bits with no continuation bit, so 56 + 8 covers all 64: INT64_MIN
// zigzags to all ones and fills nine 0xff bytes.
TEST(CountEncoding, NumbersAreZigZagLeb128OfAtMostNineBytes) {
  struct Case {
    int64_t value;
    Bytes bytes;  // empty: only the length is checked
    size_t length;
  } cases[] = {
      {0, {0x00}, 1},
      {-1, {0x01}, 1},
      {56, {0x70}, 1},
      {63, {0x7e}, 1},
      {64, {0x80, 0x01}, 2},
      {456, {0x90, 0x07}, 2},
      {-456, {0x8f, 0x07}, 2},
      {(int64_t{1} << 55) - 1, {}, 8},  // 56 bits once zigzagged: eight bytes of seven
      {int64_t{1} << 55, {}, 9},
      {int64_t{1} << 56, {}, 9},
      {INT64_MAX, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 9},
      {INT64_MIN, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 9},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    PutZigZag(&bytes, c.value);
    EXPECT_EQ(bytes.size(), c.length) << c.value;
    if (!c.bytes.empty()) {
      EXPECT_EQ(bytes, c.bytes) << c.value;
    }
    const uint8_t* at = bytes.data();
    int64_t back = 0;
    // A read must consume exactly the bytes written and leave the cursor at their end, so numbers
    // can be read back to back.
    ASSERT_TRUE(GetZigZag(&at, bytes.data() + bytes.size(), &back)) << c.value;
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(at, bytes.data() + bytes.size());
    // Cut short anywhere, the number does not read.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      at = bytes.data();
      EXPECT_FALSE(GetZigZag(&at, bytes.data() + cut, &back)) << c.value << " cut at " << cut;
    }
  }
}

// Traced: bucket 0's 3 is written as 6; the lone empty bucket 1 is written as the count 0; bucket
// 2's 5 becomes 10; the 275 empty buckets before bucket 278 become the run -275, zigzagged to 549
// and written 0xa5 0x04; bucket 278's 7 becomes 14. Nothing follows the last count, and an empty
// histogram encodes to no bytes at all.
TEST(CountEncoding, CountsRunFromBucketZeroToTheMaximumWithEmptyRunsFolded) {
  auto histogram = Empty();
  RecordLatency(histogram.get(), 0, 3);
  RecordLatency(histogram.get(), 2, 5);
  RecordLatency(histogram.get(), 300, 7);  // bucket 278: 275 empty buckets before it
  EXPECT_EQ(Encoded(*histogram), (Bytes{6, 0, 10, 0xa5, 0x04, 14}));
  EXPECT_TRUE(Encoded(*Empty()).empty());
}

TEST(CountEncoding, EncodedCountsAddBackAndMergeWithoutAFullHistogram) {
  auto first = Empty();
  auto second = Empty();
  auto together = Empty();
  // Shared buckets, neighbours one apart (an empty run of one), the first and last buckets.
  const uint64_t a[] = {0, 5, 6, 800, 20000, 1000000, kHighestTrackableNs};
  const uint64_t b[] = {5, 7, 801, 805, 20000, 333000000};
  // The weights keep every recorded count at least one; 800, for one, counts 3 in first.
  for (uint64_t value : a) RecordLatency(first.get(), value, value % 7 + 1);
  for (uint64_t value : b) RecordLatency(second.get(), value, value % 5 + 2);
  MergeLatencies(together.get(), *first);
  MergeLatencies(together.get(), *second);

  auto back = Empty();
  Bytes firstBytes = Encoded(*first);
  ASSERT_TRUE(AddEncodedCounts(firstBytes.data(), firstBytes.size(), back.get()));
  EXPECT_EQ(back->counts, first->counts);

  Bytes secondBytes = Encoded(*second);
  Bytes room;
  // MergeEncodedCounts writes into the shared buffer and returns how many bytes it used; only that
  // prefix is the merged encoding, so the lambda copies it out.
  auto merge = [&room](const Bytes& one, const Bytes& other) {
    size_t size = MergeEncodedCounts(one.data(), one.size(), other.data(), other.size(), &room);
    return Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(size));
  };
  Bytes merged = merge(firstBytes, secondBytes);
  EXPECT_EQ(merged, Encoded(*together)) << "the same bytes as encoding the merged histogram";
  // An empty encoding leaves the other side unchanged, and two empty ones merge to nothing.
  EXPECT_EQ(merge(Bytes(), secondBytes), secondBytes);
  EXPECT_EQ(merge(firstBytes, Bytes()), firstBytes);
  EXPECT_EQ(merge(Bytes(), Bytes()), Bytes());

  uint64_t total = 0;
  // The check walks the bytes without building a histogram and reports the sum of their counts.
  ASSERT_TRUE(CheckEncodedCounts(merged.data(), merged.size(), &total));
  EXPECT_EQ(total, LatencyTotal(*together));
}

TEST(CountEncoding, DamagedCountsAreRefusedAndAddNothing) {
  auto histogram = Empty();
  RecordLatency(histogram.get(), 1234, 2);
  Bytes good = Encoded(*histogram);
  Bytes cut(good.begin(), good.begin() + 1);  // inside the two-byte run before the count
  good.back() |= 0x80;                        // the last number goes on past the end
  Bytes beyond;                               // an empty run over every bucket, then one more count
  PutZigZag(&beyond, -static_cast<int64_t>(kLatencyBuckets));
  PutZigZag(&beyond, 1);
  Bytes longRun;
  // A run one bucket longer than the histogram has.
  PutZigZag(&longRun, -static_cast<int64_t>(kLatencyBuckets) - 1);
  Bytes lowest;
  // INT64_MIN as a run length: its negation does not fit in int64_t.
  PutZigZag(&lowest, INT64_MIN);
  // Both the check and the add must refuse each one, and the add must leave the target's total at
  // zero, so a refusal never half-fills a histogram.
  for (const Bytes& bad : {good, cut, beyond, longRun, lowest}) {
    auto into = Empty();
    uint64_t total = 0;
    EXPECT_FALSE(CheckEncodedCounts(bad.data(), bad.size(), &total));
    EXPECT_FALSE(AddEncodedCounts(bad.data(), bad.size(), into.get()));
    EXPECT_EQ(LatencyTotal(*into), 0u);
  }
  Bytes allEmpty;  // every bucket empty, to the last: sound
  PutZigZag(&allEmpty, -static_cast<int64_t>(kLatencyBuckets));
  // Starting at 1 shows the check really writes 0; an empty run over exactly every bucket is the
  // limit, one more is refused above.
  uint64_t total = 1;
  EXPECT_TRUE(CheckEncodedCounts(allEmpty.data(), allEmpty.size(), &total));
  EXPECT_EQ(total, 0u);
}

}  // namespace
