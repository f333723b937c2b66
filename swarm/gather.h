// Bringing the clients' figures to rank 0 after each run, and merging them there: totals are
// summed, rates are per client and summed, latency histograms are merged by adding counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swarm/client_run.h"
#include "swarm/latency_histogram.h"

struct ClientFigures {
  int rank;
  std::string host;
  int64_t iterations;
  int64_t elapsedMs;
  double rate;  // iterations / (elapsedMs / 1000)
};

struct RunFigures {
  int clients = 0;
  int64_t iterations = 0;
  double rate = 0.0;  // the sum of the clients' rates
  double lowestRate = 0.0;
  double medianRate = 0.0;
  double highestRate = 0.0;
  LatencyHistogram latencies{};
  std::vector<ClientFigures> perClient;  // ascending rank
  std::vector<int> stoppedRanks;         // clients whose run an iteration ended
};

// Every rank's processor name, on rank 0 (empty elsewhere). Collective.
std::vector<std::string> GatherHosts();

// Waits for every rank of the launch without spinning: ranks that take no part in a run sleep
// here instead of taking processor time from the clients. Collective.
void MeetQuietly();

// Collective over the launch. Clients of the run pass their totals and latencies; the other
// ranks pass participated = false. Fills figures on rank 0.
void GatherRun(bool participated, const ClientTotals& totals, const LatencyHistogram& latencies,
               const std::vector<std::string>& hosts, int clients, RunFigures* figures);

// Rate, lowest, median and highest client rate from figures->perClient.
void SummarizeRates(RunFigures* figures);
