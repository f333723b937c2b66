/*
 * Tests the per-client timeline: a ClientTimeline is prepared on a grid of fixed intervals,
 * started at a clock reading, advanced and fed latencies, finished, then serialized. Intervals
 * reads the bytes back and rebuilds each interval's histogram from its encoded counts. The merge
 * tests add several serialized clients to a MergedTimeline on the same grid. They check each
 * interval's figures against those intervals merged by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "swarm/client_timeline.h"
#include "swarm/count_encoding.h"
#include "swarm/merged_timeline.h"
#include "tests/swarm/allocation_count.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMs = 1000000;
constexpr int64_t kClock = 7 * kSecond;  // the clients' clock at the run's start
// One-second intervals over 5.5 s make six intervals, the last only half a second long and so
// partial.
constexpr TimelineGrid kGrid{kSecond, 5 * kSecond + kSecond / 2};

// A decoded interval with its counts held as a histogram, so intervals can be merged and their
// percentiles taken.
struct Interval {
  IntervalRecord record;
  std::unique_ptr<LatencyHistogram> latencies;
};

// Every later reading is kClock plus an offset; EXPECT is used, not ASSERT, because the helper
// returns a value.
std::unique_ptr<ClientTimeline> Started(TimelineGrid grid, int rank) {
  auto timeline = std::make_unique<ClientTimeline>();
  EXPECT_EQ(PrepareTimeline(timeline.get(), grid, rank), kTimelineOk);
  StartTimeline(timeline.get(), kClock);
  return timeline;
}

// Advancing first puts the latency in the interval holding the moment at.
void Record(ClientTimeline* timeline, int64_t at, uint64_t nanoseconds, uint64_t iterations) {
  AdvanceTimeline(timeline, kClock + at);
  RecordTimelineLatency(timeline, nanoseconds, iterations);
}

// Every interval of a serialized timeline, with its counts as a histogram.
std::vector<Interval> Intervals(const Bytes& bytes, TimelineHeader* header) {
  EXPECT_EQ(CheckTimeline(bytes.data(), bytes.size()), kTimelineOk);
  TimelineReader reader{};
  EXPECT_EQ(OpenTimeline(bytes.data(), bytes.size(), &reader), kTimelineOk);
  *header = reader.header;
  std::vector<Interval> intervals;
  while (reader.next < reader.header.intervals) {
    Interval interval{{}, std::make_unique<LatencyHistogram>()};
    EXPECT_EQ(NextInterval(&reader, &interval.record), kTimelineOk);
    ClearLatencies(interval.latencies.get());
    EXPECT_TRUE(AddEncodedCounts(interval.record.counts, interval.record.countsSize,
                                 interval.latencies.get()));
    // Copying maxNs lets the merged histograms carry each interval's largest latency, which the
    // merge test compares with figures.maxNs.
    interval.latencies->max = interval.record.maxNs;
    intervals.push_back(std::move(interval));
  }
  return intervals;
}

// A client of the 5.5-second run: busy in interval 0, one iteration on the boundary of
// interval 1, a stall over interval 2 whose victim ends in interval 3 (late, with skipped ones
// behind it), nothing in interval 4, and a last iteration after the run's end.
Bytes StallingClient(int rank, std::unique_ptr<LatencyHistogram>* whole = nullptr) {
  auto timeline = Started(kGrid, rank);
  AdvanceTimeline(timeline.get(), kClock + 200 * kMs);
  RecordTimelineBatch(timeline.get(), 800000, 1000);  // 1000 iterations of 800 ns
  // One nanosecond before the boundary is still interval 0, which ends with 1001 iterations and a
  // largest of 2000 ns.
  Record(timeline.get(), kSecond - 1, 2000, 1);
  // A reading exactly on the boundary counts in interval 1.
  Record(timeline.get(), kSecond, 3000, 1);
  // Ending at 3.7 s puts this iteration, and the late and skipped counts after it, in interval 3;
  // interval 2 stays empty.
  Record(timeline.get(), 3700 * kMs, 250 * kMs, 1);
  CountTimelineLate(timeline.get(), 1);
  CountTimelineSkipped(timeline.get(), 4);
  Record(timeline.get(), kGrid.runNs + kMs, 900, 2);  // ended after the run: the last interval
  FinishTimeline(timeline.get(), kClock + kGrid.runNs + kMs);
  // Copied before the timeline is freed; it holds 1000 + 1 + 1 + 1 + 2 = 1005 iterations.
  if (whole != nullptr) {
    *whole = std::make_unique<LatencyHistogram>(timeline->whole);
  }
  return TimelineBytes(*timeline);
}

TEST(ClientTimeline, IterationsCountInTheIntervalTheyEndedInAndAStallLeavesEmptyIntervals) {
  std::unique_ptr<LatencyHistogram> whole;
  Bytes bytes = StallingClient(3, &whole);
  TimelineHeader header{};
  std::vector<Interval> intervals = Intervals(bytes, &header);
  EXPECT_EQ(header.rank, 3);
  EXPECT_EQ(header.grid.intervalNs, kGrid.intervalNs);
  EXPECT_EQ(header.grid.runNs, kGrid.runNs);
  ASSERT_EQ(intervals.size(), 6u);
  struct Expected {
    uint64_t iterations, late, skipped, maxNs;
  } expected[] = {{1001, 0, 0, 2000},   {1, 0, 0, 3000}, {0, 0, 0, 0},
                  {1, 1, 4, 250 * kMs}, {0, 0, 0, 0},    {2, 0, 0, 900}};
  for (size_t k = 0; k < intervals.size(); ++k) {
    const IntervalRecord& record = intervals[k].record;
    EXPECT_EQ(record.iterations, expected[k].iterations) << k;
    EXPECT_EQ(record.late, expected[k].late) << k;
    EXPECT_EQ(record.skipped, expected[k].skipped) << k;
    EXPECT_EQ(record.maxNs, expected[k].maxNs) << k;
    // Decoded counts total the record's iterations in every interval.
    EXPECT_EQ(LatencyTotal(*intervals[k].latencies), record.iterations) << k;
    // Only interval 5, from 5 s to 5.5 s, is shorter than the grid's interval.
    EXPECT_EQ(IntervalIsPartial(kGrid, static_cast<int64_t>(k)), k == 5) << k;
  }
  // All of a batch's iterations land in the bucket of its mean, 800 ns.
  EXPECT_EQ(intervals[0].latencies->counts[static_cast<size_t>(LatencyBucketOf(800))], 1000u);
  EXPECT_EQ(intervals[2].record.countsSize, 0u);
  // The last interval ends at the run's end, 5.5 s, not at 6 s.
  EXPECT_EQ(IntervalEndNs(kGrid, 5), kGrid.runNs);
  // The timeline's whole is the run's histogram: every interval added up.
  EXPECT_EQ(LatencyTotal(*whole), 1005u);
  EXPECT_EQ(whole->max, static_cast<uint64_t>(250 * kMs));
}

TEST(ClientTimeline, AClientThatStoppedEarlyHasFewerIntervals) {
  auto timeline = Started(kGrid, 0);
  Record(timeline.get(), -5, 400, 1);  // a reading before the start counts in interval 0
  Record(timeline.get(), 2200 * kMs, 500, 1);
  // Finishing at 2.5 s leaves three intervals, not six; interval 1, empty between the readings, is
  // still written.
  FinishTimeline(timeline.get(), kClock + 2500 * kMs);
  TimelineHeader header{};
  std::vector<Interval> intervals = Intervals(TimelineBytes(*timeline), &header);
  ASSERT_EQ(intervals.size(), 3u);
  EXPECT_EQ(intervals[0].record.iterations, 1u);
  EXPECT_EQ(intervals[1].record.iterations, 0u);
  EXPECT_EQ(intervals[2].record.iterations, 1u);
}

// Both lengths must be positive; with 1 ms intervals, 100 s (100000 intervals) passes and one
// nanosecond more is too many.
TEST(ClientTimeline, GridsWithoutIntervalsOrWithTooManyAreRefused) {
  struct Case {
    TimelineGrid grid;
    TimelineStatus status;
  } cases[] = {
      {{0, kSecond}, kTimelineBadGrid},
      {{-kSecond, kSecond}, kTimelineBadGrid},
      {{kSecond, 0}, kTimelineBadGrid},
      {{kSecond, INT64_MAX}, kTimelineBadGrid},
      {{kMs, 100 * kSecond + 1}, kTimelineTooManyIntervals},
      {{kMs, 100 * kSecond}, kTimelineOk},
      {{2 * kSecond, kSecond}, kTimelineOk},  // one interval, partial
  };
  for (const Case& c : cases) {
    auto timeline = std::make_unique<ClientTimeline>();
    EXPECT_EQ(PrepareTimeline(timeline.get(), c.grid, 0), c.status)
        << c.grid.intervalNs << " " << c.grid.runNs;
  }
  // An interval longer than the run gives a single interval, which is partial.
  EXPECT_TRUE(IntervalIsPartial({2 * kSecond, kSecond}, 0));
}

TEST(ClientTimeline, RecordingAndRollingOverAllocateNothing) {
  auto timeline = Started({kMs, kSecond}, 0);  // 1,000 intervals
  // Counted after Started, so only recording, rolling over and finishing are measured, not the
  // preparation.
  long before = AllocationCount();
  uint64_t value = 1;
  // A reading every 5000 ns gives 200 per 1 ms interval, so every interval receives readings.
  for (int64_t at = 0; at < kSecond; at += 5000) {
    AdvanceTimeline(timeline.get(), kClock + at);
    // About 200 buckets a millisecond, from tens of ns to tens of ms.
    value = value * 6364136223846793005u + 1442695040888963407u;
    // The high bits of a linear congruential step, modulo 20 ms, vary each batch's total.
    RecordTimelineBatch(timeline.get(), (value >> 40) % 20000000, 50);
  }
  FinishTimeline(timeline.get(), kClock + kSecond);
  EXPECT_EQ(AllocationCount(), before);
  // One interval per millisecond of the one-second run.
  EXPECT_EQ(timeline->header.intervals, 1000);
}

TEST(TimelineFormat, EveryDamageIsRefused) {
  Bytes good = StallingClient(1);
  ASSERT_EQ(CheckTimeline(good.data(), good.size()), kTimelineOk);
  // Every shorter prefix, the empty one included, is damaged.
  for (size_t size = 0; size < good.size(); ++size) {
    EXPECT_EQ(CheckTimeline(good.data(), size), kTimelineDamaged) << "cut at " << size;
  }
  // A trailing extra byte is damage too: the size must match exactly.
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_EQ(CheckTimeline(longer.data(), longer.size()), kTimelineDamaged);
  // Byte 0 holds the version; an unknown version gets its own status.
  Bytes otherVersion = good;
  otherVersion[0] = kTimelineVersion + 1;
  EXPECT_EQ(CheckTimeline(otherVersion.data(), otherVersion.size()), kTimelineUnknownVersion);
  Bytes moreIntervals = good;
  moreIntervals[24] = 7;  // more than the 5.5-second run has
  EXPECT_EQ(CheckTimeline(moreIntervals.data(), moreIntervals.size()), kTimelineDamaged);
  Bytes noInterval = good;
  // Zeroed bytes 8 to 15 must be refused, not read as a grid.
  noInterval[8] = noInterval[9] = noInterval[10] = noInterval[11] = 0;
  noInterval[12] = noInterval[13] = noInterval[14] = noInterval[15] = 0;
  EXPECT_EQ(CheckTimeline(noInterval.data(), noInterval.size()), kTimelineDamaged);
}

// The intervals of a run merged from clients, figure by figure against the same intervals
// merged as full histograms.
TEST(MergedTimeline, ClientsMergeIntervalByIntervalAndAShorterClientCountsWhereItRan) {
  // A batch of 100 every 100 ms up to 5.4 s gives 1000 iterations per full interval and 500 in the
  // last.
  auto fast = Started(kGrid, 0);
  for (int64_t at = 0; at < kGrid.runNs; at += 100 * kMs) {
    Record(fast.get(), at, 700 + static_cast<uint64_t>(at / kMs), 100);
  }
  FinishTimeline(fast.get(), kClock + kGrid.runNs);
  // Finished at 1.6 s, so it has only intervals 0 and 1.
  auto stopped = Started(kGrid, 2);
  Record(stopped.get(), 500 * kMs, 900, 30);
  Record(stopped.get(), 1500 * kMs, 90000, 3);
  FinishTimeline(stopped.get(), kClock + 1600 * kMs);
  // Rank 1 is the stalling client, whose intervals 2 and 4 are empty.
  Bytes clients[] = {TimelineBytes(*fast), StallingClient(1), TimelineBytes(*stopped)};

  MergedTimeline merged;
  ASSERT_EQ(StartMerge(&merged, kGrid), kTimelineOk);
  std::vector<std::vector<Interval>> each;
  for (const Bytes& bytes : clients) {
    ASSERT_EQ(MergeTimeline(&merged, bytes.data(), bytes.size()), kTimelineOk);
    TimelineHeader header{};
    each.push_back(Intervals(bytes, &header));
  }
  EXPECT_EQ(merged.clients, 3);
  ASSERT_EQ(merged.intervals.size(), 6u);
  // Reused for every interval; FiguresOfInterval fills it.
  auto scratch = std::make_unique<LatencyHistogram>();
  for (size_t k = 0; k < merged.intervals.size(); ++k) {
    auto expected = std::make_unique<LatencyHistogram>();
    ClearLatencies(expected.get());
    uint64_t iterations = 0, late = 0, skipped = 0, lowest = UINT64_MAX, highest = 0;
    uint32_t clientsThere = 0;
    for (const std::vector<Interval>& client : each) {
      // A client whose timeline ended before interval k counts nowhere, not even among that
      // interval's clients.
      if (k >= client.size()) continue;
      const IntervalRecord& record = client[k].record;
      MergeLatencies(expected.get(), *client[k].latencies);
      iterations += record.iterations;
      late += record.late;
      skipped += record.skipped;
      // A present client with no iterations sets lowest to 0, as the stalling client does in
      // intervals 2 and 4.
      lowest = std::min(lowest, record.iterations);
      highest = std::max(highest, record.iterations);
      ++clientsThere;
    }
    IntervalFigures figures = FiguresOfInterval(merged, k, scratch.get());
    EXPECT_EQ(scratch->counts, expected->counts) << k;
    // Rates use the real length: interval 5 holds 500 + 2 = 502 iterations over 0.5 s, which is
    // 1004 per second.
    double seconds = k == 5 ? 0.5 : 1.0;
    EXPECT_EQ(figures.startSeconds, static_cast<double>(k)) << k;
    EXPECT_EQ(figures.endSeconds, static_cast<double>(k) + seconds) << k;
    EXPECT_EQ(figures.partial, k == 5) << k;
    EXPECT_EQ(figures.clients, clientsThere) << k;
    EXPECT_EQ(figures.iterations, iterations) << k;
    EXPECT_DOUBLE_EQ(figures.rate, static_cast<double>(iterations) / seconds) << k;
    EXPECT_DOUBLE_EQ(figures.lowestRate, static_cast<double>(lowest) / seconds) << k;
    EXPECT_DOUBLE_EQ(figures.highestRate, static_cast<double>(highest) / seconds) << k;
    EXPECT_EQ(figures.late, late) << k;
    EXPECT_EQ(figures.skipped, skipped) << k;
    EXPECT_EQ(figures.maxNs, expected->max) << k;
    EXPECT_EQ(figures.p50, LatencyPercentile(*expected, 50.0)) << k;
    EXPECT_EQ(figures.p90, LatencyPercentile(*expected, 90.0)) << k;
    EXPECT_EQ(figures.p99, LatencyPercentile(*expected, 99.0)) << k;
    EXPECT_EQ(figures.p99_9, LatencyPercentile(*expected, 99.9)) << k;
  }
  EXPECT_EQ(merged.intervals[0].clients, 3u);
  EXPECT_EQ(merged.intervals[2].clients, 2u) << "the stopped client ended in interval 1";
  EXPECT_EQ(merged.intervals[4].iterations, 1000u) << "only the fast client ran then";
}

TEST(MergedTimeline, ATimelineOfAnotherGridOrDamagedLeavesTheMergeAsItWas) {
  MergedTimeline merged;
  ASSERT_EQ(StartMerge(&merged, kGrid), kTimelineOk);
  Bytes first = StallingClient(0);
  ASSERT_EQ(MergeTimeline(&merged, first.data(), first.size()), kTimelineOk);
  std::vector<Bytes> before;
  for (const MergedInterval& interval : merged.intervals) before.push_back(interval.counts);

  // The same run length with half-second intervals, which makes another grid.
  auto other = Started({kSecond / 2, kGrid.runNs}, 1);
  Record(other.get(), 10, 5, 1);
  FinishTimeline(other.get(), kClock + kGrid.runNs);
  Bytes damaged = StallingClient(2);
  // Dropping the last byte damages this timeline.
  damaged.pop_back();
  EXPECT_EQ(MergeTimeline(&merged, TimelineBytes(*other).data(), TimelineBytes(*other).size()),
            kTimelineOtherGrid);
  EXPECT_EQ(MergeTimeline(&merged, damaged.data(), damaged.size()), kTimelineDamaged);
  // Both refusals leave the merge as the first client left it; interval 0 keeps its 1001
  // iterations.
  EXPECT_EQ(merged.clients, 1);
  ASSERT_EQ(merged.intervals.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(merged.intervals[k].counts, before[k]);
  EXPECT_EQ(merged.intervals[0].iterations, 1001u);
}

}  // namespace
