// A client's window against the scripted engine, in each way of running it: only iterations
// that end inside the window count, the window's end is exact to an iteration, a stopped run or
// a bound before the end is said so, and a fixed rate keeps to its schedule.
#include "swarm/client_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "swarm/timeline_format.h"
#include "tests/engine/scripted_engine.h"

namespace {

constexpr int64_t kMs = 1000000;

struct Outcome {
  ClientTotals totals;
  uint64_t recorded = 0;
  int observed = 0;
};

void CountBatch(void* context, int64_t /*nowNs*/, int64_t /*count*/) {
  ++*static_cast<int*>(context);
}

// Reads an encoded timeline of `intervals` intervals and adds up their iterations.
void AddUpIntervals(const std::vector<uint8_t>& bytes, int64_t intervals, TimelineHeader* header,
                    uint64_t* iterations) {
  TimelineReader reader{};
  ASSERT_EQ(OpenTimeline(bytes.data(), bytes.size(), &reader), kTimelineOk);
  ASSERT_EQ(reader.header.intervals, intervals);
  *header = reader.header;
  IntervalRecord record{};
  while (reader.next < reader.header.intervals) {
    ASSERT_EQ(NextInterval(&reader, &record), kTimelineOk);
    *iterations += record.iterations;
  }
}

Outcome RunWindowOf(int testType, int64_t startInNs, int64_t lengthNs, int64_t boundInNs,
                    const ClientPlan& plan = ClientPlan(), ClientTimeline* timeline = nullptr) {
  RunContext run;
  InitRun(&run, testType, "data.btr", 1);
  EXPECT_EQ(PrepareRun(&run), 0);
  ScriptedEngine.callCount = 0;
  int64_t now = MonotonicNs();
  RunWindow window;
  window.startNs = now + startInNs;
  window.deadlineNs = window.startNs + lengthNs;
  window.boundNs = now + boundInNs;
  window.warmupStartNs = window.startNs;
  Outcome outcome;
  auto note = std::make_unique<ClientFiguresNote>();
  BatchObserver observer{CountBatch, &outcome.observed};
  RunClientWindow(run, window, plan, observer, timeline, note.get(), &outcome.totals);
  outcome.recorded = LatencyTotal(note->latencies);
  EXPECT_GE(outcome.totals.firstNs, window.startNs);
  // A client that starts after the end counts nothing and ends where it started.
  EXPECT_LE(outcome.totals.lastNs,
            std::max(outcome.totals.firstNs, std::min(window.deadlineNs, window.boundNs)));
  return outcome;
}

ClientPlan PlanOf(LatencyBasis basis) {
  ClientPlan plan;
  plan.basis = basis;
  plan.ratePerSecond = 100000.0;
  return plan;
}

class ClientWindowTest : public testing::TestWithParam<LatencyBasis> {
 protected:
  void SetUp() override { ResetScriptedEngine(); }
};

INSTANTIATE_TEST_SUITE_P(EachBasis, ClientWindowTest,
                         testing::Values(kBasisBatch, kBasisOp, kBasisScheduled),
                         [](const testing::TestParamInfo<LatencyBasis>& basis) {
                           return std::string(BasisName(basis.param));
                         });

TEST_P(ClientWindowTest, CountsOnlyWhatEndsInsideTheWindow) {
  // Type 6: one engine call per iteration, straight into the entry point.
  Outcome outcome = RunWindowOf(6, 5 * kMs, 30 * kMs, 10000 * kMs, PlanOf(GetParam()));
  const ClientTotals& totals = outcome.totals;
  EXPECT_EQ(totals.stopped, 0);
  EXPECT_FALSE(totals.pastBound);
  EXPECT_GT(totals.iterations, 0);
  EXPECT_EQ(outcome.recorded, static_cast<uint64_t>(totals.iterations));
  EXPECT_GT(outcome.observed, 0);
  // What was run past the end and not counted is one iteration, or a batch at most when a
  // batch took far longer than the one before it; a fixed rate takes no turn due after the end.
  int64_t uncounted = ScriptedEngine.callCount - totals.iterations;
  if (GetParam() == kBasisScheduled) {
    EXPECT_LE(uncounted, 1);
    EXPECT_LE(totals.iterations, 3000);  // 100000/s for 30 ms
  } else {
    EXPECT_GE(uncounted, 1);
    EXPECT_LE(uncounted, GetParam() == kBasisOp ? 1 : 1000);
  }
}

TEST_P(ClientWindowTest, WithATimelineEachIterationCountsInTheIntervalItEndedIn) {
  auto timeline = std::make_unique<ClientTimeline>();
  ASSERT_EQ(PrepareTimeline(timeline.get(), {10 * kMs, 35 * kMs}, 3), kTimelineOk);
  Outcome outcome =
      RunWindowOf(6, 5 * kMs, 35 * kMs, 10000 * kMs, PlanOf(GetParam()), timeline.get());
  // Every interval of the run, the last partial; together they are the run's histogram.
  TimelineHeader header{};
  uint64_t iterations = 0;
  ASSERT_NO_FATAL_FAILURE(AddUpIntervals(TimelineBytes(*timeline), 4, &header, &iterations));
  EXPECT_EQ(header.rank, 3);
  EXPECT_EQ(iterations, static_cast<uint64_t>(outcome.totals.iterations));
  EXPECT_EQ(outcome.recorded, iterations);
  EXPECT_EQ(LatencyTotal(timeline->whole), iterations);
}

TEST_P(ClientWindowTest, AWindowAlreadyOverCountsNothing) {
  Outcome outcome = RunWindowOf(6, -10 * kMs, 5 * kMs, 10000 * kMs, PlanOf(GetParam()));
  EXPECT_EQ(outcome.totals.iterations, 0);
  EXPECT_EQ(outcome.recorded, 0u);
}

TEST_P(ClientWindowTest, ABoundBeforeTheEndStopsTheWindowThere) {
  Outcome outcome = RunWindowOf(6, 0, 10000 * kMs, 20 * kMs, PlanOf(GetParam()));
  EXPECT_TRUE(outcome.totals.pastBound);
  EXPECT_EQ(outcome.totals.stopped, 0);
}

TEST_P(ClientWindowTest, AnIterationThatStopsTheRunEndsTheWindow) {
  // Type 1 opens and closes in each iteration; the 301st open fails.
  for (int i = 0; i < 600; ++i) ScriptedEngine.statuses.push_back(0);
  ScriptedEngine.defaultStatus = 12;
  testing::internal::CaptureStderr();
  Outcome outcome = RunWindowOf(1, 0, 10000 * kMs, 20000 * kMs, PlanOf(GetParam()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to Open File - Status 12\n");
  EXPECT_EQ(outcome.totals.stopped, 1);
  EXPECT_EQ(outcome.totals.iterations, 300);
}

TEST(RateWindow, EveryTurnDueInTheWindowIsTakenOnceAndTimedFromItsSchedule) {
  ResetScriptedEngine();
  RunContext run;
  InitRun(&run, 6, "data.btr", 1);
  ASSERT_EQ(PrepareRun(&run), 0);
  ScriptedEngine.callCount = 0;
  RunWindow window;
  window.startNs = MonotonicNs() + 2 * kMs;
  window.warmupStartNs = window.startNs - kMs;  // a warm-up of 1 ms, left out
  window.deadlineNs = window.startNs + 40 * kMs;
  window.boundNs = window.deadlineNs + 10000 * kMs;
  ClientPlan plan = PlanOf(kBasisScheduled);
  plan.ratePerSecond = 50000.0;  // a turn every 20 us: 2000 in the window, 50 in the warm-up
  auto note = std::make_unique<ClientFiguresNote>();
  auto timeline = std::make_unique<ClientTimeline>();
  ASSERT_EQ(PrepareTimeline(timeline.get(), {10 * kMs, 40 * kMs}, 1), kTimelineOk);
  ClientTotals totals;
  RunClientWindow(run, window, plan, BatchObserver(), timeline.get(), note.get(), &totals);
  // On a busy machine a turn may come after the common end (the client held off the processor)
  // and not be taken.
  EXPECT_LE(note->turns, 2000);
  EXPECT_GT(note->turns, 0);
  EXPECT_EQ(note->iterations + note->skipped, note->turns);
  EXPECT_EQ(note->skipped, 0);  // no limit, nothing skipped
  EXPECT_EQ(LatencyTotal(note->latencies), static_cast<uint64_t>(note->iterations));
  EXPECT_EQ(LatencyTotal(note->lags), static_cast<uint64_t>(note->turns));
  // The warm-up's turns ran too (a late one may be dropped), and at most one iteration past the
  // end.
  EXPECT_GE(ScriptedEngine.callCount, note->iterations);
  EXPECT_LE(ScriptedEngine.callCount, 50 + note->iterations + 1);
  // An iteration's latency holds its lag: from the schedule, not from its own start.
  EXPECT_GE(note->latencies.max, static_cast<uint64_t>(note->lagMaxNs));
  EXPECT_EQ(note->startNs, 0);
  if (note->turns == 2000) {
    EXPECT_EQ(note->endNs, 40 * kMs);
  }
  // The timeline holds the measured turns alone, none of the warm-up's.
  TimelineHeader header{};
  uint64_t iterations = 0;
  ASSERT_NO_FATAL_FAILURE(AddUpIntervals(note->timeline, 4, &header, &iterations));
  EXPECT_EQ(iterations, static_cast<uint64_t>(note->iterations));
}

}  // namespace
