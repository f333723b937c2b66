/*
 * Builds a run's figures from its clients' notes in three steps. StartRunMerge resets every total
 * and list. AddClientNote folds one note in. FinishRunMerge sorts by rank and derives the summed,
 * lowest, median and highest rates and the mean lag. MergeNotes runs the three steps over notes
 * already held, and every rank must index WindowRules' hosts and directories.
 */
#include "swarm/run_figures.h"

#include <algorithm>

#include "driver/rate.h"
#include "swarm/rate_statistics.h"

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kSecondNs = 1000000000;

int64_t Distance(int64_t ns) {
  return ns < 0 ? -ns : ns;
}

double Ms(int64_t ns) {
  return static_cast<double>(ns) / static_cast<double>(kNsPerMs);
}

ClientFigures FiguresOf(int rank, const ClientFiguresNote& note, const WindowRules& rules) {
  ClientFigures client;
  client.rank = rank;
  client.host = rules.hosts[static_cast<size_t>(rank)];
  client.iterations = note.iterations;
  int64_t elapsedNs = note.endNs - note.startNs;
  // Truncated to whole milliseconds (1,999,999 ns gives 1 ms), while the rate below uses the exact
  // nanoseconds.
  client.elapsedMs = elapsedNs / kNsPerMs;
  client.rate = RateFromNs(note.iterations, elapsedNs);
  client.startMs = Ms(note.startNs);
  client.endMs = Ms(note.endNs);
  // One-sided: only a late start or an early end counts. With tolerance 0.5 s, a start at 0.6 s is
  // late, a start at -0.6 s is not.
  client.late = note.startNs > rules.toleranceNs || rules.windowNs - note.endNs > rules.toleranceNs;
  client.directory = rules.directories[static_cast<size_t>(rank)];
  return client;
}

}  // namespace

int64_t LateToleranceNs(int seconds) {
  int64_t tenth = static_cast<int64_t>(seconds) * (kSecondNs / 10);
  // Worked: 3 s gives 0.3 s, raised to 0.5 s; 8 s gives 0.8 s; 30 s gives 3 s, cut to 1 s.
  return std::max<int64_t>(kSecondNs / 2, std::min<int64_t>(kSecondNs, tenth));
}

void StartRunMerge(int clients, RunFigures* figures) {
  figures->clients = clients;
  ClearLatencies(&figures->latencies);
  ClearLatencies(&figures->lags);
  figures->perClient.clear();
  figures->stoppedRanks.clear();
  figures->lateRanks.clear();
  figures->directoryRanks.clear();
  figures->iterations = 0;
  figures->largestSkewMs = 0.0;
  figures->late = figures->turns = figures->skipped = figures->lagSumNs = figures->lagMaxNs = 0;
}

void AddClientNote(int rank, const ClientFiguresNote& note, const WindowRules& rules,
                   RunFigures* figures) {
  ClientFigures client = FiguresOf(rank, note, rules);
  if (note.stopped != 0) figures->stoppedRanks.push_back(client.rank);
  if (client.late) figures->lateRanks.push_back(client.rank);
  if (client.directory) figures->directoryRanks.push_back(client.rank);
  // Unlike the late test, both directions count here: a start at -200 ms with an end 50 ms short
  // gives 200 ms.
  int64_t skewNs = std::max(Distance(note.startNs), Distance(rules.windowNs - note.endNs));
  figures->largestSkewMs = std::max(figures->largestSkewMs, Ms(skewNs));
  MergeLatencies(&figures->latencies, note.latencies);
  MergeLatencies(&figures->lags, note.lags);
  figures->late += note.late;
  figures->turns += note.turns;
  figures->skipped += note.skipped;
  figures->lagSumNs += note.lagSumNs;
  figures->lagMaxNs = std::max(figures->lagMaxNs, note.lagMaxNs);
  figures->iterations += client.iterations;
  figures->perClient.push_back(client);
}

void FinishRunMerge(const WindowRules& rules, RunFigures* figures) {
  std::sort(figures->perClient.begin(), figures->perClient.end(),
            [](const ClientFigures& a, const ClientFigures& b) { return a.rank < b.rank; });
  std::sort(figures->stoppedRanks.begin(), figures->stoppedRanks.end());
  std::sort(figures->lateRanks.begin(), figures->lateRanks.end());
  std::sort(figures->directoryRanks.begin(), figures->directoryRanks.end());
  // Summed in rank order, so that the total does not depend on the order of arrival.
  std::vector<double> rates;
  rates.reserve(figures->perClient.size());
  figures->rate = 0.0;
  for (const ClientFigures& client : figures->perClient) {
    rates.push_back(client.rate);
    figures->rate += client.rate;
  }
  RateSpread spread = SpreadOf(rates);
  figures->lowestRate = spread.min;
  figures->medianRate = spread.median;
  figures->highestRate = spread.max;
  figures->targetRate = rules.targetRate;
  // With target 1000, a summed rate of 950 keeps up and 949 does not; a run with no target always
  // keeps up.
  figures->keptUp = rules.targetRate <= 0.0 || figures->rate >= kKeptUpShare * rules.targetRate;
  // A run with no turns gets a mean of 0 instead of a division by zero.
  figures->lagMeanNs = figures->turns > 0 ? static_cast<double>(figures->lagSumNs) /
                                                static_cast<double>(figures->turns)
                                          : 0.0;
}

void MergeNotes(const std::vector<int>& clients, const std::vector<ClientFiguresNote>& notes,
                const WindowRules& rules, RunFigures* figures) {
  StartRunMerge(static_cast<int>(clients.size()), figures);
  // notes must hold at least as many entries as clients.
  for (size_t i = 0; i < clients.size(); ++i) AddClientNote(clients[i], notes[i], rules, figures);
  FinishRunMerge(rules, figures);
}
