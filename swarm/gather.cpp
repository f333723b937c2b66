/*
 * MPI collectives that bring what each rank knows to rank 0: host names, a barrier that sleeps,
 * and each run's totals and latencies. GatherRun gathers four int64 fields per rank and reduces
 * the histograms (counts summed, maxima by MPI_MAX). Rank 0 then builds per-client figures and the
 * rate summary. Every function here except SummarizeRates is collective, so every rank of comm
 * must call them in the same order.
 */
#include "swarm/gather.h"

#include <mpi.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "driver/rate.h"
#include "swarm/mpi_calls.h"

namespace {

constexpr int kReportFields = 4;  // participated, stopped, iterations, elapsed ns
constexpr int64_t kNsPerMs = 1000000;

}  // namespace

int RankIn(MPI_Comm comm) {
  int rank = 0;
  CheckMpi(MPI_Comm_rank(comm, &rank), "MPI_Comm_rank");
  return rank;
}

int SizeOf(MPI_Comm comm) {
  int size = 0;
  CheckMpi(MPI_Comm_size(comm, &size), "MPI_Comm_size");
  return size;
}

std::vector<std::string> GatherHosts(MPI_Comm comm) {
  // Zeroed, so the fixed-size block sent carries no stray bytes after the name.
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  CheckMpi(MPI_Get_processor_name(name, &length), "MPI_Get_processor_name");
  int size = SizeOf(comm);
  bool root = RankIn(comm) == 0;
  // Only rank 0 receives, so other ranks pass an empty buffer, which MPI_Gather ignores off the
  // root.
  std::vector<char> all(root ? static_cast<size_t>(size) * MPI_MAX_PROCESSOR_NAME : 0);
  CheckMpi(MPI_Gather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, all.data(), MPI_MAX_PROCESSOR_NAME,
                      MPI_CHAR, 0, comm),
           "MPI_Gather");
  std::vector<std::string> hosts;
  if (!root) return hosts;
  for (int rank = 0; rank < size; ++rank) {
    const char* host = all.data() + static_cast<size_t>(rank) * MPI_MAX_PROCESSOR_NAME;
    // strnlen stops at the block's end should a name fill it without a terminator.
    hosts.emplace_back(host, strnlen(host, MPI_MAX_PROCESSOR_NAME));
  }
  return hosts;
}

void MeetQuietly(MPI_Comm comm) {
  MPI_Request request = MPI_REQUEST_NULL;
  CheckMpi(MPI_Ibarrier(comm, &request), "MPI_Ibarrier");
  // A 1 ms pause between tests: a waiting rank wakes about a thousand times a second.
  const timespec pause = {0, 1000000};
  for (;;) {
    int done = 0;
    CheckMpi(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (done) return;
    nanosleep(&pause, nullptr);
  }
}

void GatherRun(MPI_Comm comm, bool participated, const ClientTotals& totals,
               const LatencyHistogram& latencies, const std::vector<std::string>& hosts,
               int clients, RunFigures* figures) {
  // Ranks outside the run send zeros with the first field 0, which rank 0 skips.
  int64_t report[kReportFields] = {participated ? 1 : 0, participated ? totals.stopped : 0,
                                   participated ? totals.iterations : 0,
                                   participated ? totals.elapsedNs : 0};
  int size = SizeOf(comm);
  bool root = RankIn(comm) == 0;
  std::vector<int64_t> reports(root ? static_cast<size_t>(size) * kReportFields : 0);
  CheckMpi(MPI_Gather(report, kReportFields, MPI_INT64_T, reports.data(), kReportFields,
                      MPI_INT64_T, 0, comm),
           "MPI_Gather");

  // Ranks outside the run add nothing: their histograms are empty.
  LatencyHistogram empty;
  if (!participated) ClearLatencies(&empty);
  const LatencyHistogram& mine = participated ? latencies : empty;
  LatencyHistogram merged;
  ClearLatencies(&merged);
  CheckMpi(MPI_Reduce(mine.counts.data(), merged.counts.data(), kLatencyBuckets, MPI_UINT64_T,
                      MPI_SUM, 0, comm),
           "MPI_Reduce");
  // The maximum is reduced on its own, because summing maxima would overstate it.
  CheckMpi(MPI_Reduce(&mine.max, &merged.max, 1, MPI_UINT64_T, MPI_MAX, 0, comm), "MPI_Reduce");
  if (!root) return;

  figures->clients = clients;
  figures->latencies = merged;
  figures->perClient.clear();
  figures->stoppedRanks.clear();
  figures->iterations = 0;
  for (int rank = 0; rank < size; ++rank) {
    const int64_t* client = reports.data() + static_cast<size_t>(rank) * kReportFields;
    if (client[0] == 0) continue;
    if (client[1] != 0) figures->stoppedRanks.push_back(rank);
    ClientFigures entry;
    entry.rank = rank;
    // hosts is indexed by rank, so it must hold every rank's name, as GatherHosts gives rank 0.
    entry.host = hosts[static_cast<size_t>(rank)];
    entry.iterations = client[2];
    // Integer division truncates: 2,499,999,999 ns shows as 2499 ms, while the rate uses the exact
    // nanoseconds.
    entry.elapsedMs = client[3] / kNsPerMs;
    entry.rate = RateFromNs(entry.iterations, client[3]);
    figures->iterations += entry.iterations;
    figures->perClient.push_back(entry);
  }
  SummarizeRates(figures);
}

void SummarizeRates(RunFigures* figures) {
  std::vector<double> rates;
  double sum = 0.0;
  for (const ClientFigures& client : figures->perClient) {
    rates.push_back(client.rate);
    sum += client.rate;
  }
  // With no clients the rate is 0, and the other summaries keep their earlier values.
  figures->rate = sum;
  if (rates.empty()) return;
  std::sort(rates.begin(), rates.end());
  size_t middle = rates.size() / 2;
  figures->lowestRate = rates.front();
  figures->highestRate = rates.back();
  // With an even count the two middle rates are averaged: 1, 3, 5, 7 give (3 + 5) / 2 = 4.
  figures->medianRate =
      rates.size() % 2 == 1 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2.0;
}
