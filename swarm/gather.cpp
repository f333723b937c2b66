#include "swarm/gather.h"

#include <mpi.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int kReportFields = 4;  // participated, stopped, iterations, elapsed ns

int LaunchRank() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

int LaunchSize() {
  int size = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

}  // namespace

std::vector<std::string> GatherHosts() {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(name, &length);
  int size = LaunchSize();
  bool root = LaunchRank() == 0;
  std::vector<char> all(root ? static_cast<size_t>(size) * MPI_MAX_PROCESSOR_NAME : 0);
  MPI_Gather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, all.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR,
             0, MPI_COMM_WORLD);
  std::vector<std::string> hosts;
  if (!root) return hosts;
  for (int rank = 0; rank < size; ++rank) {
    const char* host = all.data() + static_cast<size_t>(rank) * MPI_MAX_PROCESSOR_NAME;
    hosts.emplace_back(host, strnlen(host, MPI_MAX_PROCESSOR_NAME));
  }
  return hosts;
}

void MeetQuietly() {
  MPI_Request request = MPI_REQUEST_NULL;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  const timespec pause = {0, 1000000};
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    nanosleep(&pause, nullptr);
  }
}

void GatherRun(bool participated, const ClientTotals& totals, const LatencyHistogram& latencies,
               const std::vector<std::string>& hosts, int clients, RunFigures* figures) {
  int64_t report[kReportFields] = {participated ? 1 : 0, participated ? totals.stopped : 0,
                                   participated ? totals.iterations : 0,
                                   participated ? totals.elapsedNs : 0};
  int size = LaunchSize();
  bool root = LaunchRank() == 0;
  std::vector<int64_t> reports(root ? static_cast<size_t>(size) * kReportFields : 0);
  MPI_Gather(report, kReportFields, MPI_INT64_T, reports.data(), kReportFields, MPI_INT64_T, 0,
             MPI_COMM_WORLD);

  // Ranks outside the run add nothing: their histograms are empty.
  LatencyHistogram empty;
  if (!participated) ClearLatencies(&empty);
  const LatencyHistogram& mine = participated ? latencies : empty;
  LatencyHistogram merged;
  ClearLatencies(&merged);
  MPI_Reduce(mine.counts.data(), merged.counts.data(), kLatencyBuckets, MPI_UINT64_T, MPI_SUM, 0,
             MPI_COMM_WORLD);
  MPI_Reduce(&mine.max, &merged.max, 1, MPI_UINT64_T, MPI_MAX, 0, MPI_COMM_WORLD);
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
    entry.host = hosts[static_cast<size_t>(rank)];
    entry.iterations = client[2];
    entry.elapsedMs = client[3] / 1000000;
    entry.rate = entry.elapsedMs > 0 ? static_cast<double>(entry.iterations) /
                                           (static_cast<double>(entry.elapsedMs) / 1000.0)
                                     : 0.0;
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
  figures->rate = sum;
  if (rates.empty()) return;
  std::sort(rates.begin(), rates.end());
  size_t middle = rates.size() / 2;
  figures->lowestRate = rates.front();
  figures->highestRate = rates.back();
  figures->medianRate =
      rates.size() % 2 == 1 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2.0;
}
