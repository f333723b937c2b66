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
  client.elapsedMs = elapsedNs / kNsPerMs;
  client.rate = RateFromNs(note.iterations, elapsedNs);
  client.startMs = Ms(note.startNs);
  client.endMs = Ms(note.endNs);
  client.late = note.startNs > rules.toleranceNs || rules.windowNs - note.endNs > rules.toleranceNs;
  client.directory = rules.directories[static_cast<size_t>(rank)];
  return client;
}

}  // namespace

int64_t LateToleranceNs(int seconds) {
  int64_t tenth = static_cast<int64_t>(seconds) * (kSecondNs / 10);
  return std::max<int64_t>(kSecondNs / 2, std::min<int64_t>(kSecondNs, tenth));
}

void MergeNotes(const std::vector<int>& clients, const std::vector<ClientFiguresNote>& notes,
                const WindowRules& rules, RunFigures* figures) {
  figures->clients = static_cast<int>(clients.size());
  ClearLatencies(&figures->latencies);
  figures->perClient.clear();
  figures->stoppedRanks.clear();
  figures->lateRanks.clear();
  figures->directoryRanks.clear();
  figures->iterations = 0;
  figures->largestSkewMs = 0.0;
  ClearLatencies(&figures->lags);
  figures->late = figures->turns = figures->skipped = figures->lagMaxNs = 0;
  int64_t lagSumNs = 0;
  std::vector<double> rates;
  for (size_t i = 0; i < clients.size(); ++i) {
    const ClientFiguresNote& note = notes[i];
    ClientFigures client = FiguresOf(clients[i], note, rules);
    if (note.stopped != 0) figures->stoppedRanks.push_back(client.rank);
    if (client.late) figures->lateRanks.push_back(client.rank);
    if (client.directory) figures->directoryRanks.push_back(client.rank);
    int64_t skewNs = std::max(Distance(note.startNs), Distance(rules.windowNs - note.endNs));
    figures->largestSkewMs = std::max(figures->largestSkewMs, Ms(skewNs));
    MergeLatencies(&figures->latencies, note.latencies);
    MergeLatencies(&figures->lags, note.lags);
    figures->late += note.late;
    figures->turns += note.turns;
    figures->skipped += note.skipped;
    lagSumNs += note.lagSumNs;
    figures->lagMaxNs = std::max(figures->lagMaxNs, note.lagMaxNs);
    figures->iterations += client.iterations;
    rates.push_back(client.rate);
    figures->perClient.push_back(client);
  }
  RateSpread spread = SpreadOf(rates);
  figures->rate = 0.0;
  for (double rate : rates) figures->rate += rate;
  figures->lowestRate = spread.min;
  figures->medianRate = spread.median;
  figures->highestRate = spread.max;
  figures->targetRate = rules.targetRate;
  figures->keptUp = rules.targetRate <= 0.0 || figures->rate >= kKeptUpShare * rules.targetRate;
  figures->lagMeanNs = figures->turns > 0
                           ? static_cast<double>(lagSumNs) / static_cast<double>(figures->turns)
                           : 0.0;
}
