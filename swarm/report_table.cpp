#include "swarm/report_table.h"

#include <cstdio>

#include "console/console_output.h"
#include "driver/test_types.h"

namespace {

unsigned long long Ns(uint64_t value) {
  return static_cast<unsigned long long>(value);
}

}  // namespace

// Rank 0 prints while standard output is held, and hands it on before the runs go on, so that
// a stop signal loses none of the table.
void PrintTableHeader(const SwarmOptions& options, int clients, int batchSize) {
  HoldStandardOutput();
  printf("Test type %d (%s) on %s: %d client%s, %d second%s per run\n", options.testType,
         TestNameOf(options.testType), options.dataFile.c_str(), clients, clients == 1 ? "" : "s",
         options.seconds, options.seconds == 1 ? "" : "s");
  printf(
      "Latency per iteration in ns: each batch of %d timed on a monotonic clock, divided by %d\n",
      batchSize, batchSize);
  printf("%7s %12s %14s %14s %14s %14s %9s %9s %9s %9s %9s\n", "clients", "iterations", "rate/s",
         "lowest/s", "median/s", "highest/s", "p50", "p90", "p99", "p99.9", "max");
  HandOnStandardOutput();
}

void PrintRunRow(const RunFigures& run, bool perClient) {
  HoldStandardOutput();
  const LatencyHistogram& latencies = run.latencies;
  printf("%7d %12lld %14.1f %14.1f %14.1f %14.1f %9llu %9llu %9llu %9llu %9llu\n", run.clients,
         static_cast<long long>(run.iterations), run.rate, run.lowestRate, run.medianRate,
         run.highestRate, Ns(LatencyPercentile(latencies, 50.0)),
         Ns(LatencyPercentile(latencies, 90.0)), Ns(LatencyPercentile(latencies, 99.0)),
         Ns(LatencyPercentile(latencies, 99.9)), Ns(latencies.max));
  if (perClient) {
    for (const ClientFigures& client : run.perClient) {
      printf("        rank %d on %s: %lld iterations in %.3f s, %.1f/s\n", client.rank,
             client.host.c_str(), static_cast<long long>(client.iterations),
             static_cast<double>(client.elapsedMs) / 1000.0, client.rate);
    }
  }
  HandOnStandardOutput();
}
