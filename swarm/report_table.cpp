/*
 * Formats the launch's text report on standard output: a header naming the test, the data files
 * and how latency is timed, then one row per run and one spread row per repeated client count. It
 * also builds the extra fields of the results log line. Fixed-rate runs, where options.rate is
 * above 0, print target and lag columns, plus a skipped column when a latency limit is set.
 * Closed-loop runs print lowest, median and highest rates instead. PrintLatencyColumns and
 * PrintFigures must choose the same columns, in the same order and widths. Each printing function
 * holds standard output while it prints and hands it on afterwards.
 */
#include "swarm/report_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
  // For example, 1234.6 ms becomes 1.235. A value of -0.4 rounds to -0, which compares equal to
  // 0.0 and is replaced by +0, so printf shows 0.000.
  double rounded = std::round(ms) / 1000.0;
  return rounded == 0.0 ? 0.0 : rounded;
}

// "sample.dat", or with several files "a.dat (ranks 0-1), b.dat (rank 2)"; with a file per
// client, the pattern.
std::string FilesText(const SwarmOptions& options, const LaunchRecord& record) {
  // With a file pattern, the record's files are not listed.
  if (!options.filePerClient.empty()) return "each client's own file " + options.filePerClient;
  std::vector<FileRanks> files = DataFilesOf(record);
  // When all ranks share one file, no rank list is shown.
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
  if (!run.keptUp) {
    char share[64];
    // A rate of 900 against a target of 1000 shows as 90.0 %.
    snprintf(share, sizeof share, "  could not keep up: %.1f %% of the target",
             100.0 * run.rate / run.targetRate);
    notes += share;
  }
  if (!run.lateRanks.empty()) notes += "  late: " + DescribeRanks(run.lateRanks, hosts);
  if (!run.directoryRanks.empty()) {
    notes += "  data file is a directory: " + DescribeRanks(run.directoryRanks, hosts);
  }
  return notes;
}

std::string Plural(int count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Why a run as fast as it goes is timed as it is.
std::string ChoiceReason(const LatencyChoice& choice) {
  // An explicit --latency request is given as the reason, without the trial figures.
  if (choice.requested != kLatencyAuto)
    return std::string("--latency ") + RequestName(choice.requested);
  // With no positive trial time there is no iteration cost to compare the clock with, and the
  // percentage below would divide by it.
  if (choice.trialIterationNs <= 0.0) return "auto: the trial of an iteration did not complete";
  char reason[160];
  // A clock cost of 20 ns against a trial iteration of 400 ns reads "20.0 ns, 5.0 % of an
  // iteration's 400 ns".
  snprintf(reason, sizeof reason,
           "auto: a clock reading costs %.1f ns, %.1f %% of an iteration's %.0f ns",
           choice.clockCostNs, 100.0 * choice.clockCostNs / choice.trialIterationNs,
           choice.trialIterationNs);
  return reason;
}

void PrintLatencyColumns(const SwarmOptions& options) {
  bool limited = options.latencyLimitMs > 0.0;
  if (options.rate > 0.0) {
    // The widths match PrintFigures: 7 for clients, 12 for iterations, 14 for each rate, and 9 for
    // each latency figure.
    printf("%7s %12s %14s %14s %9s %9s %9s %9s %9s %9s %9s %9s", "clients", "iterations",
           "target/s", "rate/s", "lag-mean", "lag-p99", "lag-max", "p50", "p90", "p99", "p99.9",
           "max");
    if (limited) printf(" %9s %9s", "late", "skipped");
  } else {
    printf("%7s %12s %14s %14s %14s %14s %9s %9s %9s %9s %9s", "clients", "iterations", "rate/s",
           "lowest/s", "median/s", "highest/s", "p50", "p90", "p99", "p99.9", "max");
    if (limited) printf(" %9s", "late");
  }
  printf("\n");
}

}  // namespace

std::string LatencyLine(const SwarmOptions& options, const LaunchRecord& record) {
  const LatencyChoice& choice = record.choice;
  char line[400];
  // A fixed-rate run measures from each iteration's scheduled start, so no clock-cost reason
  // applies.
  if (choice.basis == kBasisScheduled) {
    std::string arrivals = options.poisson
                               ? "Poisson arrivals (seed " + std::to_string(options.seed) + ")"
                               : std::string("even arrivals");
    // The limit text stays empty unless a limit is set, so the line prints without it.
    char limit[64] = "";
    if (options.latencyLimitMs > 0.0) {
      snprintf(limit, sizeof limit, ", limit %.3f ms", options.latencyLimitMs);
    }
    snprintf(line, sizeof line,
             "Latency per iteration in ns: from its scheduled start, %.1f/s in total, %s%s, "
             "timed on a monotonic clock",
             options.rate, arrivals.c_str(), limit);
    return line;
  }
  std::string reason = ChoiceReason(choice);
  if (choice.basis == kBasisOp) {
    snprintf(line, sizeof line,
             "Latency per iteration in ns: each iteration timed on a monotonic clock (%s)",
             reason.c_str());
  } else {
    snprintf(line, sizeof line,
             "Latency per iteration in ns: each batch of %d timed on a monotonic clock, divided "
             "by %d (%s)",
             record.batchSize, record.batchSize, reason.c_str());
  }
  if (options.latencyLimitMs > 0.0) {
    // The limit is appended within what is left of the 400-byte line, so a long line is cut short
    // rather than overrun.
    size_t length = strlen(line);
    snprintf(line + length, sizeof line - length, ", limit %.3f ms", options.latencyLimitMs);
  }
  return line;
}

// Rank 0 prints while standard output is held, and hands it on before the runs go on, so that
// a stop signal loses none of the table.
void PrintTableHeader(const SwarmOptions& options, const LaunchRecord& record) {
  HoldStandardOutput();
  int clients = record.clients;
  std::string warmup =
      options.warmup > 0 ? ", after " + Plural(options.warmup, "second") + " of warm-up" : "";
  // The repeat note is read from the record, while the warm-up comes from the options.
  std::string repeat =
      record.repeat > 1 ? ", each client count " + std::to_string(record.repeat) + " times" : "";
  printf("Test type %d (%s) on %s: %s, %s per run%s%s\n", options.testType,
         TestNameOf(options.testType), FilesText(options, record).c_str(),
         Plural(clients, "client").c_str(), Plural(options.seconds, "second").c_str(),
         warmup.c_str(), repeat.c_str());
  printf("%s\n", LatencyLine(options, record).c_str());
  PrintLatencyColumns(options);
  HandOnStandardOutput();
}

namespace {

void PrintFigures(const SwarmOptions& options, const RunFigures& run) {
  const LatencyHistogram& latencies = run.latencies;
  if (options.rate > 0.0) {
    printf("%7d %12lld %14.1f %14.1f %9.0f %9llu %9lld", run.clients,
           static_cast<long long>(run.iterations), run.targetRate, run.rate, run.lagMeanNs,
           Ns(LatencyPercentile(run.lags, 99.0)), static_cast<long long>(run.lagMaxNs));
  } else {
    printf("%7d %12lld %14.1f %14.1f %14.1f %14.1f", run.clients,
           static_cast<long long>(run.iterations), run.rate, run.lowestRate, run.medianRate,
           run.highestRate);
  }
  printf(" %9llu %9llu %9llu %9llu %9llu", Ns(LatencyPercentile(latencies, 50.0)),
         Ns(LatencyPercentile(latencies, 90.0)), Ns(LatencyPercentile(latencies, 99.0)),
         Ns(LatencyPercentile(latencies, 99.9)), Ns(latencies.max));
  if (options.latencyLimitMs > 0.0) printf(" %9lld", static_cast<long long>(run.late));
  // The skipped column exists only for fixed-rate runs with a limit, as in PrintLatencyColumns.
  if (options.latencyLimitMs > 0.0 && options.rate > 0.0) {
    printf(" %9lld", static_cast<long long>(run.skipped));
  }
}

}  // namespace

void PrintRunRow(const SwarmOptions& options, const RunFigures& run,
                 const std::vector<std::string>& hosts) {
  HoldStandardOutput();
  PrintFigures(options, run);
  printf("%s\n", RowNotes(run, hosts).c_str());
  if (options.perClient) {
    for (const ClientFigures& client : run.perClient) {
      // elapsedMs is shown in seconds to three decimals, and Seconds rounds the start and end to
      // the millisecond.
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
  // cv is a fraction printed as a percentage, so 0.034 shows as 3.4 %.
  printf("%7d median of %d runs: %.1f/s, min..max %.1f..%.1f, cv %.1f %%\n", spread.clients,
         spread.runs, spread.rate.median, spread.rate.min, spread.rate.max, spread.rate.cv * 100.0);
  HandOnStandardOutput();
}

std::string RateLogFields(const LaunchRecord& record, int clients, bool limited) {
  uint64_t p99 = 0;
  uint64_t lagP99 = 0;
  int64_t late = 0;
  int64_t skipped = 0;
  double target = 0.0;
  // Covers every run of this client count, of which --repeat gives several. The p99 and lag p99
  // take the worst run's value, late and skipped are added up, and target comes from the last
  // matching run.
  for (const RunFigures& run : record.runs) {
    if (run.clients != clients) continue;
    target = run.targetRate;
    p99 = std::max(p99, LatencyPercentile(run.latencies, 99.0));
    lagP99 = std::max(lagP99, LatencyPercentile(run.lags, 99.0));
    late += run.late;
    skipped += run.skipped;
  }
  char fields[200];
  // snprintf returns the length it wrote. A negative return leaves the late and skipped part off.
  int length = snprintf(fields, sizeof fields, ", target %.3f, p99_ns %llu, lag_p99_ns %llu",
                        target, Ns(p99), Ns(lagP99));
  if (limited && length > 0) {
    snprintf(fields + length, sizeof fields - static_cast<size_t>(length),
             ", late %lld, skipped %lld", static_cast<long long>(late),
             static_cast<long long>(skipped));
  }
  return fields;
}

std::string LateLogField(const LaunchRecord& record, int clients) {
  int64_t late = 0;
  // Adds up late over every run of this client count.
  for (const RunFigures& run : record.runs) {
    if (run.clients == clients) late += run.late;
  }
  return ", late " + std::to_string(late);
}
