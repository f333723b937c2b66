/*
 * Builds the --json document from the options and the launch record with nlohmann's ordered_json,
 * so keys keep the order in which they are written here. JsonReportText assembles the top level
 * from small builders, one per section, and appends one object per completed run. WriteJsonReport
 * writes that text under TemporaryJsonName, flushes and syncs it, then renames it to the requested
 * name. Most settings that do not apply are written as null instead of being left out.
 */
#include "swarm/json_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "driver/test_types.h"
#include "zorbinel/version.h"

namespace {

using Json = nlohmann::ordered_json;

// Each percentile is the top of its bucket, capped at the exact maximum. An empty histogram gives
// 0 for all four percentiles.
Json LatencyJson(const LatencyHistogram& latencies) {
  return Json{{"p50", LatencyPercentile(latencies, 50.0)},
              {"p90", LatencyPercentile(latencies, 90.0)},
              {"p99", LatencyPercentile(latencies, 99.0)},
              {"p99_9", LatencyPercentile(latencies, 99.9)},
              {"max", latencies.max}};
}

// Lists only the buckets that hold iterations, each with its bounds (lower inclusive, upper
// exclusive), so a sparse histogram stays short.
Json HistogramJson(const LatencyHistogram& latencies) {
  Json buckets = Json::array();
  for (int i = 0; i < kLatencyBuckets; ++i) {
    uint64_t count = latencies.counts[static_cast<size_t>(i)];
    if (count == 0) continue;
    LatencyBucket bounds = LatencyBucketBounds(i);
    buckets.push_back(Json{{"lower", bounds.lower}, {"upper", bounds.upper}, {"count", count}});
  }
  return buckets;
}

// The merged timeline; at a fixed rate with --latency-limit, each interval's late and skipped
// iterations too (null at a fixed rate without a limit).
Json IntervalsJson(const std::vector<IntervalFigures>& intervals, bool fixedRate, bool limited) {
  Json list = Json::array();
  for (const IntervalFigures& interval : intervals) {
    Json json{{"start", interval.startSeconds},
              {"end", interval.endSeconds},
              {"partial", interval.partial},
              {"clients", interval.clients},
              {"iterations", interval.iterations},
              {"rate", interval.rate},
              {"client_rate", Json{{"min", interval.lowestRate}, {"max", interval.highestRate}}},
              {"latency", Json{{"p50", interval.p50},
                               {"p90", interval.p90},
                               {"p99", interval.p99},
                               {"p99_9", interval.p99_9},
                               {"max", interval.maxNs}}}};
    // The late and skipped keys exist only at a fixed rate. Without a latency limit they are null,
    // because nothing was counted against a limit.
    if (fixedRate) {
      json["late"] = limited ? Json(interval.late) : Json(nullptr);
      json["skipped"] = limited ? Json(interval.skipped) : Json(nullptr);
    }
    list.push_back(json);
  }
  return list;
}

// A fixed rate's figures of a run; null for a run as fast as it goes.
Json LagJson(const RunFigures& run) {
  // A target rate of 0 or below marks a run with no schedule, so there is no lag to report.
  if (run.targetRate <= 0.0) return nullptr;
  return Json{
      {"mean", run.lagMeanNs}, {"p99", LatencyPercentile(run.lags, 99.0)}, {"max", run.lagMaxNs}};
}

Json RunJson(const SwarmOptions& options, const RunFigures& run) {
  // fixedRate comes from the run's own target rate, and limited comes from the options. skipped
  // needs both, because only a fixed-rate turn can be skipped.
  bool fixedRate = run.targetRate > 0.0;
  bool limited = options.latencyLimitMs > 0.0;
  Json clients = Json::array();
  for (const ClientFigures& client : run.perClient) {
    clients.push_back(Json{{"rank", client.rank},
                           {"host", client.host},
                           {"iterations", client.iterations},
                           {"elapsed_ms", client.elapsedMs},
                           {"rate", client.rate},
                           {"start_ms", client.startMs},
                           {"end_ms", client.endMs},
                           {"late", client.late}});
  }
  Json json{{"clients", run.clients},
            {"repetition", run.repetition},
            {"iterations", run.iterations},
            {"rate", run.rate},
            {"client_rate",
             Json{{"min", run.lowestRate}, {"median", run.medianRate}, {"max", run.highestRate}}},
            {"largest_skew_ms", run.largestSkewMs},
            {"late_ranks", run.lateRanks},
            {"target_rate", fixedRate ? Json(run.targetRate) : Json(nullptr)},
            {"kept_up", fixedRate ? Json(run.keptUp) : Json(nullptr)},
            {"schedule_lag", LagJson(run)},
            {"late", limited ? Json(run.late) : Json(nullptr)},
            {"skipped", limited && fixedRate ? Json(run.skipped) : Json(nullptr)},
            {"latency", LatencyJson(run.latencies)},
            {"histogram", HistogramJson(run.latencies)},
            {"per_client", clients}};
  // Without an interval the key is left out entirely instead of being set to null.
  if (options.intervalNs > 0) {
    json["intervals"] = IntervalsJson(run.intervals, fixedRate, limited);
  }
  return json;
}

// The one data file, or the pattern of the clients' own files.
Json DataFileJson(const SwarmOptions& options) {
  // An empty filePerClient pattern means every rank shares options.dataFile. Otherwise the pattern
  // itself is written, and data_files gives the names it turned into.
  return options.filePerClient.empty() ? options.dataFile : options.filePerClient;
}

Json DataFilesJson(const LaunchRecord& record) {
  Json files = Json::array();
  // DataFilesOf groups ranks by the data file they named, so each distinct file appears once with
  // all of its ranks.
  for (const FileRanks& file : DataFilesOf(record)) {
    files.push_back(Json{{"file", file.file}, {"ranks", file.ranks}});
  }
  return files;
}

// Each host once, in the order of its first rank.
Json HostsJson(const LaunchRecord& record) {
  Json hosts = Json::array();
  std::vector<std::string> seen;
  // A linear search of seen keeps the order of first ranks. A host's facts are taken from its
  // first rank only, so later ranks on the same host add nothing.
  for (size_t rank = 0; rank < record.ranks.size(); ++rank) {
    const std::string& host = record.hosts[rank];
    bool known = false;
    for (const std::string& name : seen) known = known || name == host;
    if (known) continue;
    seen.push_back(host);
    const HostFacts& facts = record.ranks[rank].facts;
    hosts.push_back(Json{{"host", host},
                         {"cpu_model", facts.cpuModel},
                         {"cores", facts.cores},
                         {"kernel", facts.kernel}});
  }
  return hosts;
}

Json RanksJson(const LaunchRecord& record) {
  Json ranks = Json::array();
  // record.hosts and record.clocks are indexed by the same rank as record.ranks, so each must hold
  // an entry for every rank.
  for (size_t rank = 0; rank < record.ranks.size(); ++rank) {
    ranks.push_back(Json{{"rank", rank},
                         {"host", record.hosts[rank]},
                         {"data_file", record.ranks[rank].dataFile},
                         {"directory", record.ranks[rank].directory != 0},
                         {"clock_error_ns", record.clocks[rank].errorNs}});
  }
  return ranks;
}

Json SpreadsJson(const LaunchRecord& record) {
  Json spreads = Json::array();
  for (const CountSpread& spread : record.spreads) {
    spreads.push_back(Json{{"clients", spread.clients},
                           {"runs", spread.runs},
                           {"median", spread.rate.median},
                           {"min", spread.rate.min},
                           {"max", spread.rate.max},
                           {"cv", spread.rate.cv}});
  }
  return spreads;
}

Json LatencyChoiceJson(const LaunchRecord& record) {
  const LatencyChoice& choice = record.choice;
  // trialIterationNs stays -1 when no trial was made (a fixed rate, or an explicit op or batch
  // request), and a failed trial also gives -1, so both show as null.
  return Json{{"requested", RequestName(choice.requested)},
              {"clock_cost_ns", choice.clockCostNs},
              {"trial_iteration_ns",
               choice.trialIterationNs > 0.0 ? Json(choice.trialIterationNs) : Json(nullptr)},
              {"op_share_limit", kOpClockShare}};
}

Json RateJson(const SwarmOptions& options) {
  // A rate of 0 or below means there is no schedule, so the whole rate object is null, including
  // the arrivals and seed settings.
  if (options.rate <= 0.0) return nullptr;
  return Json{{"target", options.rate},
              {"arrivals", options.poisson ? "poisson" : "even"},
              {"seed", options.seed}};
}

Json FailedRunJson(const LaunchRecord& record) {
  if (!record.failed) return nullptr;
  return Json{{"clients", record.failedRun.clients},
              {"repetition", record.failedRun.repetition},
              {"stopped_ranks", record.failedRun.stoppedRanks}};
}

}  // namespace

std::string JsonReportText(const SwarmOptions& options, const LaunchRecord& record) {
  // interval turns nanoseconds into seconds: for example, 500000000 ns is written as 0.5.
  Json document{
      {"format", "zorbinel-swarm"},
      {"format_version", 2},
      {"program_version", kZorbinelVersion},
      {"command_line", record.commandLine},
      {"started", record.started},
      {"test_type", options.testType},
      {"test_name", TestNameOf(options.testType)},
      {"data_file", DataFileJson(options)},
      {"data_files", DataFilesJson(record)},
      {"file_per_client", !options.filePerClient.empty()},
      {"seconds", options.seconds},
      {"interval", options.intervalNs > 0 ? Json(static_cast<double>(options.intervalNs) / 1e9)
                                          : Json(nullptr)},
      {"batch_size", record.batchSize},
      {"clients", record.clients},
      {"sweep", options.sweep},
      {"repeat", record.repeat},
      {"timeout_seconds", record.timeoutSeconds},
      {"late_tolerance_ms", record.lateToleranceNs / 1000000},
      {"latency_unit", "ns"},
      {"latency_basis", BasisName(record.choice.basis)},
      {"latency_choice", LatencyChoiceJson(record)},
      {"warmup_seconds", options.warmup},
      {"rate", RateJson(options)},
      {"latency_limit_ms",
       options.latencyLimitMs > 0.0 ? Json(options.latencyLimitMs) : Json(nullptr)},
      {"hosts", HostsJson(record)},
      {"ranks", RanksJson(record)},
      {"runs", Json::array()},
      {"rates", SpreadsJson(record)},
      {"failed_run", FailedRunJson(record)}};
  // runs starts as an empty array in the literal, so a launch with no completed run still writes
  // [] instead of null. Each run is then appended in record order.
  for (const RunFigures& run : record.runs) document["runs"].push_back(RunJson(options, run));
  // Host names and file names are bytes: replace what is not UTF-8 rather than fail.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string TemporaryJsonName(const std::string& name) {
  // Appending the process id keeps two processes that write the same report from sharing a
  // temporary file. Keeping the name in the same directory means the rename stays within one file
  // system.
  return name + ".tmp." + std::to_string(getpid());
}

bool WriteJsonReport(const SwarmOptions& options, const LaunchRecord& record) {
  std::string text = JsonReportText(options, record);
  const std::string& name = options.jsonFile;
  std::string temporary = TemporaryJsonName(name);
  FILE* file = fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(errno));
    return false;
  }
  // Each step runs even after an earlier one failed, so the file is always closed. written stays
  // false once any step has failed.
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  written = fflush(file) == 0 && written;
  written = fsync(fileno(file)) == 0 && written;
  // errno is saved before fclose can change it, so the message names the failure of the writing
  // steps.
  int error = errno;
  written = fclose(file) == 0 && written;
  if (written && rename(temporary.c_str(), name.c_str()) == 0) return true;
  // When every write succeeded, the failure was rename's, so rename's errno replaces the saved
  // one.
  if (written) error = errno;
  fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(error));
  // The temporary file is removed on every failure after it was opened, so nothing is left behind.
  remove(temporary.c_str());
  return false;
}
