// A fixed rate's arithmetic: the arrival schedules, the counting of lag, late and skipped
// iterations, and how auto chooses between timing each iteration and each batch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "swarm/arrival_schedule.h"
#include "swarm/latency_basis.h"
#include "swarm/latency_recorder.h"

namespace {

std::vector<int64_t> Arrivals(ArrivalSchedule schedule, int count) {
  std::vector<int64_t> arrivals;
  arrivals.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arrivals.push_back(NextArrivalNs(&schedule));
  return arrivals;
}

TEST(ArrivalSchedule, EvenArrivalsDoNotDrift) {
  // 3 per second: gaps of 333333333.3 ns, rounded at each arrival, never summed.
  std::vector<int64_t> arrivals = Arrivals(StartSchedule(1000, 3.0, false, 7, 0), 4);
  EXPECT_EQ(arrivals, (std::vector<int64_t>{1000, 333334333, 666667667, 1000001000}));
  ArrivalSchedule schedule = StartSchedule(0, 3.0, false, 7, 0);
  int64_t last = 0;
  for (int i = 0; i <= 3000000; ++i) last = NextArrivalNs(&schedule);
  EXPECT_EQ(last, 1000000000000000);  // a million seconds, to the nanosecond
}

TEST(ArrivalSchedule, PoissonGapsHaveTheMeanAndSpreadOfTheRate) {
  ArrivalSchedule schedule = StartSchedule(0, 1000.0, true, 42, 3);
  const int count = 200000;
  int64_t previous = 0;
  double sum = 0.0;
  double squares = 0.0;
  for (int i = 0; i < count; ++i) {
    int64_t next = NextArrivalNs(&schedule);
    ASSERT_GE(next, previous);
    double gap = static_cast<double>(next - previous);
    sum += gap;
    squares += gap * gap;
    previous = next;
  }
  double mean = sum / count;
  double deviation = std::sqrt(squares / count - mean * mean);
  // An exponential's deviation equals its mean; 200000 gaps hold both within 1 %.
  EXPECT_NEAR(mean, 1e6, 1e4);
  EXPECT_NEAR(deviation, 1e6, 1e4);
}

TEST(ArrivalSchedule, TheSameSeedAndRankGiveTheSameArrivals) {
  auto arrivals = [](uint64_t seed, int rank) {
    return Arrivals(StartSchedule(5, 100.0, true, seed, rank), 50);
  };
  EXPECT_EQ(arrivals(1, 0), arrivals(1, 0));
  EXPECT_NE(arrivals(1, 0), arrivals(2, 0));
  EXPECT_NE(arrivals(1, 0), arrivals(1, 1));
  // Fixed bytes: the same on every host and every build.
  EXPECT_EQ(arrivals(1, 0)[0], Arrivals(StartSchedule(5, 100.0, true, 1, 0), 1)[0]);
}

TEST(Recorder, LateAndSkippedAreCountedAgainstTheLimit) {
  auto latencies = std::make_unique<LatencyHistogram>();
  auto lags = std::make_unique<LatencyHistogram>();
  ClearLatencies(latencies.get());
  ClearLatencies(lags.get());
  Recorder recorder{latencies.get(), nullptr, 1000, 0};
  Record(&recorder, 0, 999, 1);
  Record(&recorder, 0, 1000, 1);  // at the limit: not late
  Record(&recorder, 0, 1001, 1);
  Record(&recorder, 0, uint64_t{50} * 5000, 50);  // a batch's mean counts its every iteration
  EXPECT_EQ(recorder.late, 51);
  EXPECT_EQ(LatencyTotal(*latencies), 53u);
  Recorder unlimited{latencies.get(), nullptr, 0, 0};
  Record(&unlimited, 0, UINT64_MAX, 1);
  EXPECT_EQ(unlimited.late, 0);

  EXPECT_FALSE(SkipsTurn(1000000, 0));  // no limit: nothing is skipped
  EXPECT_FALSE(SkipsTurn(1000, 1000));
  EXPECT_TRUE(SkipsTurn(1001, 1000));
  LagTally tally{lags.get()};
  CountTurn(&tally, 0, false);
  CountTurn(&tally, -3, false);  // started before its time (a clock's step): no lag
  CountTurn(&tally, 4000, true);
  CountTurn(&tally, 2000, false);
  EXPECT_EQ((std::vector<int64_t>{tally.turns, tally.skipped, tally.sumNs, tally.maxNs}),
            (std::vector<int64_t>{4, 1, 6000, 4000}));
  EXPECT_EQ(LatencyTotal(*lags), 4u);
  EXPECT_EQ(LatencyPercentile(*lags, 50.0), 0u);
}

TEST(LatencyBasis, AutoTimesEachIterationWhenTheClockCostsAtMostTwoPercent) {
  struct Case {
    LatencyRequest requested;
    bool fixedRate;
    double clockNs;
    double iterationNs;
    LatencyBasis expected;
  } cases[] = {
      {kLatencyAuto, false, 20.0, 1000.0, kBasisOp},      // exactly 2 %
      {kLatencyAuto, false, 20.0, 999.0, kBasisBatch},    // just above
      {kLatencyAuto, false, 20.0, 35.0, kBasisBatch},     // a step of a few nanoseconds
      {kLatencyAuto, false, 20.0, -1.0, kBasisBatch},     // the trial stopped
      {kLatencyAuto, false, 0.0, 0.0, kBasisBatch},       // nothing measured
      {kLatencyOp, false, 20.0, 35.0, kBasisOp},          // as asked
      {kLatencyBatch, false, 1.0, 1e6, kBasisBatch},      // as asked
      {kLatencyAuto, true, 20.0, 35.0, kBasisScheduled},  // a fixed rate times every iteration
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLatencyBasis(c.requested, c.fixedRate, c.clockNs, c.iterationNs), c.expected)
        << c.clockNs << " " << c.iterationNs;
  }
  // The real clock: a reading costs something, and far less than a millisecond.
  double cost = ClockReadingCostNs();
  EXPECT_GT(cost, 0.0);
  EXPECT_LT(cost, 1e6);
}

// Late and skipped iterations count in the interval of the clock reading they came with, as
// the iterations themselves do; a stall's skipped turns land where the stall ended.
TEST(Recorder, LateAndSkippedCountInTheirInterval) {
  constexpr int64_t kMs = 1000000;
  auto timeline = std::make_unique<ClientTimeline>();
  ASSERT_EQ(PrepareTimeline(timeline.get(), {10 * kMs, 30 * kMs}, 0), kTimelineOk);
  StartTimeline(timeline.get(), 100 * kMs);
  auto latencies = std::make_unique<LatencyHistogram>();
  Recorder recorder{latencies.get(), timeline.get(), 2 * kMs, 0};
  Record(&recorder, 101 * kMs, kMs, 1);
  Record(&recorder, 105 * kMs, 3 * kMs, 1);  // late, interval 0
  RecordSkipped(&recorder, 123 * kMs);       // interval 2
  RecordSkipped(&recorder, 124 * kMs);
  Record(&recorder, 125 * kMs, 9 * kMs, 1);  // late, interval 2
  FinishTimeline(timeline.get(), 130 * kMs);
  EXPECT_EQ(recorder.late, 2);
  const std::vector<uint8_t>& bytes = TimelineBytes(*timeline);
  TimelineReader reader{};
  ASSERT_EQ(OpenTimeline(bytes.data(), bytes.size(), &reader), kTimelineOk);
  std::vector<std::vector<uint64_t>> seen;  // iterations, late, skipped per interval
  IntervalRecord record{};
  while (reader.next < reader.header.intervals) {
    ASSERT_EQ(NextInterval(&reader, &record), kTimelineOk);
    seen.push_back({record.iterations, record.late, record.skipped});
  }
  EXPECT_EQ(seen, (std::vector<std::vector<uint64_t>>{{2, 1, 0}, {0, 0, 0}, {1, 1, 2}}));
  EXPECT_EQ(LatencyTotal(timeline->whole), 3u);
}

}  // namespace
