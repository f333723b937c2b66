#include "swarm/report_table.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/console_output.h"
#include "driver/test_types.h"
#include "swarm/rank_list.h"

namespace {

unsigned long long Ns(uint64_t value) {
  return static_cast<unsigned long long>(value);
}

// Seconds to the millisecond, with no "-0.000" for a start a few microseconds early.
double Seconds(double ms) {
  double rounded = std::round(ms) / 1000.0;
  return rounded == 0.0 ? 0.0 : rounded;
}

// "sample.dat", or with several files "a.dat (ranks 0-1), b.dat (rank 2)"; with a file per
// client, the pattern.
std::string FilesText(const SwarmOptions& options, const LaunchRecord& record) {
  if (!options.filePerClient.empty()) return "each client's own file " + options.filePerClient;
  std::vector<FileRanks> files = DataFilesOf(record);
  if (files.size() == 1) return files[0].file;
  std::string text;
  for (const FileRanks& file : files) {
    if (!text.empty()) text += ", ";
    text += file.file + " (" + RankRanges(file.ranks) + ")";
  }
  return text;
}

// What the row must say beside its figures.
std::string RowNotes(const RunFigures& run, const std::vector<std::string>& hosts) {
  std::string notes;
  if (!run.lateRanks.empty()) notes += "  late: " + DescribeRanks(run.lateRanks, hosts);
  if (!run.directoryRanks.empty()) {
    notes += "  data file is a directory: " + DescribeRanks(run.directoryRanks, hosts);
  }
  return notes;
}

}  // namespace

// Rank 0 prints while standard output is held, and hands it on before the runs go on, so that
// a stop signal loses none of the table.
void PrintTableHeader(const SwarmOptions& options, const LaunchRecord& record) {
  HoldStandardOutput();
  int clients = record.clients;
  std::string repeat =
      record.repeat > 1 ? ", each client count " + std::to_string(record.repeat) + " times" : "";
  printf("Test type %d (%s) on %s: %d client%s, %d second%s per run%s\n", options.testType,
         TestNameOf(options.testType), FilesText(options, record).c_str(), clients,
         clients == 1 ? "" : "s", options.seconds, options.seconds == 1 ? "" : "s", repeat.c_str());
  printf(
      "Latency per iteration in ns: each batch of %d timed on a monotonic clock, divided by %d\n",
      record.batchSize, record.batchSize);
  printf("%7s %12s %14s %14s %14s %14s %9s %9s %9s %9s %9s\n", "clients", "iterations", "rate/s",
         "lowest/s", "median/s", "highest/s", "p50", "p90", "p99", "p99.9", "max");
  HandOnStandardOutput();
}

void PrintRunRow(const RunFigures& run, const std::vector<std::string>& hosts, bool perClient) {
  HoldStandardOutput();
  const LatencyHistogram& latencies = run.latencies;
  printf("%7d %12lld %14.1f %14.1f %14.1f %14.1f %9llu %9llu %9llu %9llu %9llu%s\n", run.clients,
         static_cast<long long>(run.iterations), run.rate, run.lowestRate, run.medianRate,
         run.highestRate, Ns(LatencyPercentile(latencies, 50.0)),
         Ns(LatencyPercentile(latencies, 90.0)), Ns(LatencyPercentile(latencies, 99.0)),
         Ns(LatencyPercentile(latencies, 99.9)), Ns(latencies.max), RowNotes(run, hosts).c_str());
  if (perClient) {
    for (const ClientFigures& client : run.perClient) {
      printf("        rank %d on %s: %lld iterations in %.3f s, %.1f/s, from %.3f s to %.3f s%s\n",
             client.rank, client.host.c_str(), static_cast<long long>(client.iterations),
             static_cast<double>(client.elapsedMs) / 1000.0, client.rate, Seconds(client.startMs),
             Seconds(client.endMs), client.late ? ", late" : "");
    }
  }
  HandOnStandardOutput();
}

void PrintSpreadRow(const CountSpread& spread) {
  HoldStandardOutput();
  printf("%7d median of %d runs: %.1f/s, min..max %.1f..%.1f, cv %.1f %%\n", spread.clients,
         spread.runs, spread.rate.median, spread.rate.min, spread.rate.max, spread.rate.cv * 100.0);
  HandOnStandardOutput();
}
