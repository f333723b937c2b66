// A run's figures on rank 0, merged from its clients' notes: totals are summed, rates are per
// client and summed, latency histograms are merged by adding counts, and each client's window
// is set against the run's common window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swarm/latency_histogram.h"
#include "swarm/merged_timeline.h"
#include "swarm/messages.h"

struct ClientFigures {
  int rank = 0;
  std::string host;
  int64_t iterations = 0;
  int64_t elapsedMs = 0;   // whole milliseconds, as the table and the document show it
  double rate = 0.0;       // iterations per second over the exact elapsed nanoseconds
  double startMs = 0.0;    // its first batch's start after the common start
  double endMs = 0.0;      // its last counted iteration's end after the common start
  bool late = false;       // its window missed the common one by more than the tolerance
  bool directory = false;  // its data file is a directory
};

struct RunFigures {
  int clients = 0;
  int repetition = 1;  // 1 .. --repeat
  int64_t iterations = 0;
  double rate = 0.0;  // the sum of the clients' rates
  double lowestRate = 0.0;
  double medianRate = 0.0;
  double highestRate = 0.0;
  double largestSkewMs = 0.0;  // the farthest any client's start or end lay from the common one
  LatencyHistogram latencies{};
  int64_t late = 0;  // iterations longer than --latency-limit
  // A fixed rate's figures; targetRate 0 for a run as fast as it goes.
  double targetRate = 0.0;
  bool keptUp = true;  // the rate reached kKeptUpShare of the target
  int64_t turns = 0;
  int64_t skipped = 0;
  double lagMeanNs = 0.0;
  int64_t lagSumNs = 0;  // the clients' lags added up, for the mean
  int64_t lagMaxNs = 0;
  LatencyHistogram lags{};
  std::vector<ClientFigures> perClient;  // ascending rank
  std::vector<int> stoppedRanks;         // clients whose run an iteration ended
  std::vector<int> lateRanks;
  std::vector<int> directoryRanks;         // clients whose data file is a directory
  std::vector<IntervalFigures> intervals;  // the merged timeline; empty without intervals
};

// What the merge needs to know of the launch: every rank's host and whether its data file is
// a directory, the length of the common window and the late tolerance.
struct WindowRules {
  std::vector<std::string> hosts;
  std::vector<bool> directories;
  int64_t windowNs = 0;
  int64_t toleranceNs = 0;
  double targetRate = 0.0;  // --rate; 0 for none
};

// A fixed-rate run below this share of its target could not keep up.
constexpr double kKeptUpShare = 0.95;

// How far a client's window may miss the common one before it is late: a tenth of the run, at
// least half a second and at most a second. A short run is noisier than its tenth: on a busy
// machine a client is now and then held off the processor for a few hundred milliseconds.
int64_t LateToleranceNs(int seconds);

// The merge one client at a time, in the order their notes arrive, so that rank 0 holds no
// client's histograms once they are added, however many clients there are: StartRunMerge,
// AddClientNote for each client, then FinishRunMerge, which puts the clients in rank order.
void StartRunMerge(int clients, RunFigures* figures);
void AddClientNote(int rank, const ClientFiguresNote& note, const WindowRules& rules,
                   RunFigures* figures);
void FinishRunMerge(const WindowRules& rules, RunFigures* figures);

// The figures of a run of the given clients (ascending ranks), notes[i] from clients[i].
void MergeNotes(const std::vector<int>& clients, const std::vector<ClientFiguresNote>& notes,
                const WindowRules& rules, RunFigures* figures);
