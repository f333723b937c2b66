// Bringing the clients' figures to rank 0 after each run, and merging them there: totals are
// summed, rates are per client and summed, latency histograms are merged by adding counts.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "swarm/client_run.h"
#include "swarm/latency_histogram.h"

struct ClientFigures {
  int rank;
  std::string host;
  int64_t iterations;
  int64_t elapsedMs;  // whole milliseconds, as the table and the document show it
  double rate;        // iterations per second over the exact elapsed nanoseconds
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

// This process's rank in comm, and the number of ranks in it.
int RankIn(MPI_Comm comm);
int SizeOf(MPI_Comm comm);

// Every rank's processor name, on rank 0 of comm (empty elsewhere). Collective over comm.
std::vector<std::string> GatherHosts(MPI_Comm comm);

// Waits for every rank of comm without spinning: ranks that take no part in a run sleep here
// instead of taking processor time from the clients. Collective over comm.
void MeetQuietly(MPI_Comm comm);

// Collective over comm, the launch. Clients of the run pass their totals and latencies; the
// other ranks pass participated = false. Fills figures on rank 0.
void GatherRun(MPI_Comm comm, bool participated, const ClientTotals& totals,
               const LatencyHistogram& latencies, const std::vector<std::string>& hosts,
               int clients, RunFigures* figures);

// Rate, lowest, median and highest client rate from figures->perClient.
void SummarizeRates(RunFigures* figures);
