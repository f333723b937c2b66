// The arithmetic of rank 0's report: clock offsets from round trips, each client's window
// against the common one, the merged figures, and the spread of rates.
#include "swarm/run_figures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "swarm/clock_offset.h"
#include "swarm/rate_statistics.h"

namespace {

constexpr int64_t kMs = 1000000;

TEST(ClockOffset, TheShortestRoundTripWins) {
  // The other clock runs 5 s ahead; the round trips take 900, 100 and 300 microseconds, and
  // each answer was read at a different point within its round trip.
  const int64_t ahead = 5000 * kMs;
  std::vector<ClockSample> samples = {
      {1000000, 1000000 + ahead + 800000, 1900000},
      {2000000, 2000000 + ahead + 50000, 2100000},
      {3000000, 3000000 + ahead + 10000, 3300000},
  };
  ClockOffset offset = BestOffset(samples);
  EXPECT_EQ(offset.offsetNs, ahead);
  EXPECT_EQ(offset.errorNs, 50000);
  // A clock behind, and no samples at all.
  EXPECT_EQ(BestOffset({{10 * kMs, 4 * kMs, 10 * kMs + 2000}}).offsetNs, -6 * kMs - 1000);
  EXPECT_EQ(BestOffset({}).errorNs, 0);
}

TEST(RateSpread, MedianRangeAndVariation) {
  struct Case {
    std::vector<double> rates;
    double median, min, max, cv;
  } cases[] = {
      {{}, 0, 0, 0, 0},          {{7}, 7, 7, 7, 0},    {{10, 30}, 20, 10, 30, 0.7071067811865476},
      {{3, 1, 2}, 2, 1, 3, 0.5}, {{0, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RateSpread spread = SpreadOf(c.rates);
    EXPECT_DOUBLE_EQ(spread.median, c.median);
    EXPECT_DOUBLE_EQ(spread.min, c.min);
    EXPECT_DOUBLE_EQ(spread.max, c.max);
    EXPECT_DOUBLE_EQ(spread.cv, c.cv);
  }
}

std::unique_ptr<ClientFiguresNote> Note(int64_t iterations, int64_t startNs, int64_t endNs,
                                        uint64_t latency) {
  auto note = std::make_unique<ClientFiguresNote>();
  ClearLatencies(&note->latencies);
  ClearLatencies(&note->lags);
  note->iterations = iterations;
  note->startNs = startNs;
  note->endNs = endNs;
  RecordLatency(&note->latencies, latency, static_cast<uint64_t>(iterations));
  return note;
}

// Four ranks on two hosts, rank 2's data file a directory; a 2-second window.
WindowRules FourRanks() {
  WindowRules rules;
  rules.hosts = {"h0", "h1", "h0", "h1"};
  rules.directories = {false, false, true, false};
  rules.windowNs = 2000 * kMs;
  rules.toleranceNs = 200 * kMs;
  return rules;
}

// Of ranks 0, 1 and 3: 0 on time, 1 stalled near the end, 3 started late.
std::vector<ClientFiguresNote> NotesOfRanks013() {
  std::vector<ClientFiguresNote> notes;
  notes.push_back(*Note(2000, 0, 1999 * kMs, 800));
  notes.push_back(*Note(1000, kMs / 100, 1000 * kMs, 900));
  notes.push_back(*Note(1500, 250 * kMs, 2000 * kMs, 1000));
  return notes;
}

TEST(MergeNotes, EachClientAgainstTheCommonWindow) {
  WindowRules rules = FourRanks();
  std::vector<ClientFiguresNote> notes = NotesOfRanks013();
  auto figures = std::make_unique<RunFigures>();
  MergeNotes({0, 1, 3}, notes, rules, figures.get());

  EXPECT_EQ(figures->clients, 3);
  EXPECT_EQ(figures->iterations, 4500);
  ASSERT_EQ(figures->perClient.size(), 3u);
  const ClientFigures& stalled = figures->perClient[1];
  EXPECT_EQ(stalled.host, "h1");
  EXPECT_EQ(stalled.elapsedMs, 999);
  EXPECT_DOUBLE_EQ(stalled.startMs, 0.01);
  EXPECT_DOUBLE_EQ(stalled.endMs, 1000.0);
  EXPECT_DOUBLE_EQ(figures->perClient[0].rate, 2000 / 1.999);
  EXPECT_EQ(figures->lateRanks, (std::vector<int>{1, 3}));
  EXPECT_FALSE(figures->perClient[0].late);
  EXPECT_DOUBLE_EQ(figures->largestSkewMs, 1000.0);
  EXPECT_TRUE(figures->directoryRanks.empty());  // rank 2, whose file is one, took no part
  EXPECT_DOUBLE_EQ(figures->rate, 2000 / 1.999 + 1000 / 0.99999 + 1500 / 1.75);
  EXPECT_DOUBLE_EQ(figures->medianRate, 1000 / 0.99999);
  EXPECT_EQ(LatencyTotal(figures->latencies), 4500u);
  EXPECT_EQ(figures->latencies.max, 1000u);

  // Exactly at the tolerance is not late; a directory is named when its rank takes part.
  notes[1] = *Note(1000, 0, 1800 * kMs, 900);
  notes[2] = *Note(1500, 200 * kMs, 2000 * kMs, 900);
  MergeNotes({0, 1, 2}, notes, rules, figures.get());
  EXPECT_TRUE(figures->lateRanks.empty());
  EXPECT_EQ(figures->directoryRanks, (std::vector<int>{2}));
  EXPECT_TRUE(figures->perClient[2].directory);
}

TEST(MergeNotes, NotesTakenAsTheyArriveMergeAsInRankOrder) {
  WindowRules rules = FourRanks();
  std::vector<ClientFiguresNote> notes = NotesOfRanks013();
  notes[0].stopped = 1;
  auto inOrder = std::make_unique<RunFigures>();
  MergeNotes({0, 1, 3}, notes, rules, inOrder.get());
  // Rank 0 holds no note of a client once it is added: 3, then 0, then 1.
  auto arrived = std::make_unique<RunFigures>();
  StartRunMerge(3, arrived.get());
  AddClientNote(3, notes[2], rules, arrived.get());
  AddClientNote(0, notes[0], rules, arrived.get());
  AddClientNote(1, notes[1], rules, arrived.get());
  FinishRunMerge(rules, arrived.get());
  ASSERT_EQ(arrived->perClient.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(arrived->perClient[i].rank, inOrder->perClient[i].rank);
    EXPECT_EQ(arrived->perClient[i].rate, inOrder->perClient[i].rate);
  }
  EXPECT_EQ(arrived->lateRanks, (std::vector<int>{1, 3}));
  EXPECT_EQ(arrived->stoppedRanks, (std::vector<int>{0}));
  EXPECT_EQ(arrived->rate, inOrder->rate);  // added in rank order: the same to the last bit
  EXPECT_EQ(arrived->medianRate, inOrder->medianRate);
  EXPECT_EQ(arrived->iterations, 4500);
  EXPECT_EQ(arrived->latencies.counts, inOrder->latencies.counts);
  EXPECT_EQ(arrived->largestSkewMs, inOrder->largestSkewMs);
}

TEST(MergeNotes, AFixedRateAddsUpLagsAndSaysWhetherItKeptUp) {
  WindowRules rules;
  rules.hosts = {"h0", "h1"};
  rules.directories = {false, false};
  rules.windowNs = 1000 * kMs;
  rules.toleranceNs = 500 * kMs;
  rules.targetRate = 2000.0;
  std::vector<ClientFiguresNote> notes;
  notes.push_back(*Note(1000, 0, 1000 * kMs, 800));
  notes.push_back(*Note(901, 0, 1000 * kMs, 800));
  notes[0].turns = 1000;
  notes[0].lagSumNs = int64_t{1000} * 3000;
  notes[0].lagMaxNs = 9000;
  notes[1].turns = 1000;
  notes[1].skipped = 101;
  notes[1].late = 7;
  notes[1].lagSumNs = int64_t{1000} * 5000;
  notes[1].lagMaxNs = 250 * kMs;
  RecordLatency(&notes[0].lags, 3000, 1000);
  RecordLatency(&notes[1].lags, 5000, 1000);
  auto figures = std::make_unique<RunFigures>();
  MergeNotes({0, 1}, notes, rules, figures.get());
  EXPECT_EQ(figures->turns, 2000);
  EXPECT_EQ(figures->skipped, 101);
  EXPECT_EQ(figures->late, 7);
  EXPECT_DOUBLE_EQ(figures->lagMeanNs, 4000.0);
  EXPECT_EQ(figures->lagMaxNs, 250 * kMs);
  EXPECT_EQ(LatencyTotal(figures->lags), 2000u);
  EXPECT_DOUBLE_EQ(figures->targetRate, 2000.0);
  EXPECT_TRUE(figures->keptUp);  // 1901/s: above 95 % of the target
  notes[1] = *Note(800, 0, 1000 * kMs, 800);
  MergeNotes({0, 1}, notes, rules, figures.get());
  EXPECT_FALSE(figures->keptUp);  // 1800/s
}

}  // namespace
