// A client's window against the scripted engine: only iterations that end inside the window
// count, the window's end is approached one iteration at a time, and a stopped run or a bound
// before the end is said so.
#include "swarm/client_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "driver/platform.h"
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

Outcome RunWindowOf(int testType, int64_t startInNs, int64_t lengthNs, int64_t boundInNs,
                    ClientTimeline* timeline = nullptr) {
  RunContext run;
  InitRun(&run, testType, "data.btr", 1);
  EXPECT_EQ(PrepareRun(&run), 0);
  ScriptedEngine.callCount = 0;
  int64_t now = MonotonicNs();
  RunWindow window;
  window.startNs = now + startInNs;
  window.deadlineNs = window.startNs + lengthNs;
  window.boundNs = now + boundInNs;
  Outcome outcome;
  auto latencies = std::make_unique<LatencyHistogram>();
  BatchObserver observer{CountBatch, &outcome.observed};
  RunBatchWindow(run, window, observer, latencies.get(), timeline, &outcome.totals);
  outcome.recorded = LatencyTotal(*latencies);
  EXPECT_GE(outcome.totals.firstNs, window.startNs);
  // A client that starts after the end counts nothing and ends where it started.
  EXPECT_LE(outcome.totals.lastNs,
            std::max(outcome.totals.firstNs, std::min(window.deadlineNs, window.boundNs)));
  return outcome;
}

class ClientWindowTest : public testing::Test {
 protected:
  void SetUp() override { ResetScriptedEngine(); }
};

TEST_F(ClientWindowTest, CountsOnlyWhatEndsInsideTheWindow) {
  // Type 6: one engine call per iteration, straight into the entry point.
  Outcome outcome = RunWindowOf(6, 5 * kMs, 30 * kMs, 10000 * kMs);
  const ClientTotals& totals = outcome.totals;
  EXPECT_EQ(totals.stopped, 0);
  EXPECT_FALSE(totals.pastBound);
  EXPECT_GT(totals.iterations, 0);
  EXPECT_EQ(outcome.recorded, static_cast<uint64_t>(totals.iterations));
  EXPECT_GT(outcome.observed, 0);
  // What was run past the end and not counted is one iteration, or a batch at most when a
  // batch took far longer than the one before it.
  int64_t uncounted = ScriptedEngine.callCount - totals.iterations;
  EXPECT_GE(uncounted, 1);
  EXPECT_LE(uncounted, 1000);
}

TEST_F(ClientWindowTest, WithATimelineEachIterationCountsInTheIntervalItEndedIn) {
  auto timeline = std::make_unique<ClientTimeline>();
  ASSERT_EQ(PrepareTimeline(timeline.get(), {10 * kMs, 35 * kMs}, 3), kTimelineOk);
  Outcome outcome = RunWindowOf(6, 5 * kMs, 35 * kMs, 10000 * kMs, timeline.get());
  // Every interval of the run, the last partial; together they are the run's histogram.
  const std::vector<uint8_t>& bytes = TimelineBytes(*timeline);
  TimelineReader reader{};
  ASSERT_EQ(OpenTimeline(bytes.data(), bytes.size(), &reader), kTimelineOk);
  EXPECT_EQ(reader.header.rank, 3);
  ASSERT_EQ(reader.header.intervals, 4);
  uint64_t iterations = 0;
  IntervalRecord record{};
  while (reader.next < reader.header.intervals) {
    ASSERT_EQ(NextInterval(&reader, &record), kTimelineOk);
    iterations += record.iterations;
  }
  EXPECT_EQ(iterations, static_cast<uint64_t>(outcome.totals.iterations));
  EXPECT_EQ(outcome.recorded, iterations);
  EXPECT_EQ(LatencyTotal(timeline->whole), iterations);
}

TEST_F(ClientWindowTest, AWindowAlreadyOverCountsNothing) {
  Outcome outcome = RunWindowOf(6, -10 * kMs, 5 * kMs, 10000 * kMs);
  EXPECT_EQ(outcome.totals.iterations, 0);
  EXPECT_EQ(outcome.totals.lastNs, outcome.totals.firstNs);
  EXPECT_EQ(outcome.recorded, 0u);
}

TEST_F(ClientWindowTest, ABoundBeforeTheEndStopsTheWindowThere) {
  Outcome outcome = RunWindowOf(6, 0, 10000 * kMs, 20 * kMs);
  EXPECT_TRUE(outcome.totals.pastBound);
  EXPECT_EQ(outcome.totals.stopped, 0);
}

TEST_F(ClientWindowTest, AnIterationThatStopsTheRunEndsTheWindow) {
  // Type 1 opens and closes in each iteration; the 301st open fails.
  for (int i = 0; i < 600; ++i) ScriptedEngine.statuses.push_back(0);
  ScriptedEngine.defaultStatus = 12;
  testing::internal::CaptureStderr();
  Outcome outcome = RunWindowOf(1, 0, 10000 * kMs, 20000 * kMs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to Open File - Status 12\n");
  EXPECT_EQ(outcome.totals.stopped, 1);
  EXPECT_EQ(outcome.totals.iterations, 300);
}

}  // namespace
