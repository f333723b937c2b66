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

Json LatencyJson(const LatencyHistogram& latencies) {
  return Json{{"p50", LatencyPercentile(latencies, 50.0)},
              {"p90", LatencyPercentile(latencies, 90.0)},
              {"p99", LatencyPercentile(latencies, 99.0)},
              {"p99_9", LatencyPercentile(latencies, 99.9)},
              {"max", latencies.max}};
}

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

Json RunJson(const RunFigures& run) {
  Json clients = Json::array();
  for (const ClientFigures& client : run.perClient) {
    clients.push_back(Json{{"rank", client.rank},
                           {"host", client.host},
                           {"iterations", client.iterations},
                           {"elapsed_ms", client.elapsedMs},
                           {"rate", client.rate}});
  }
  return Json{{"clients", run.clients},
              {"iterations", run.iterations},
              {"rate", run.rate},
              {"client_rate",
               Json{{"min", run.lowestRate}, {"median", run.medianRate}, {"max", run.highestRate}}},
              {"latency", LatencyJson(run.latencies)},
              {"histogram", HistogramJson(run.latencies)},
              {"per_client", clients}};
}

}  // namespace

std::string JsonReportText(const SwarmOptions& options, int clients, int batchSize,
                           const std::vector<RunFigures>& runs) {
  Json document{{"format", "zorbinel-swarm"},
                {"format_version", 1},
                {"program_version", kZorbinelVersion},
                {"test_type", options.testType},
                {"test_name", TestNameOf(options.testType)},
                {"data_file", options.dataFile},
                {"seconds", options.seconds},
                {"batch_size", batchSize},
                {"clients", clients},
                {"sweep", options.sweep},
                {"latency_unit", "ns"},
                {"latency_basis", "per iteration: each batch's time divided by the batch size"},
                {"runs", Json::array()}};
  for (const RunFigures& run : runs) document["runs"].push_back(RunJson(run));
  // Host names and file names are bytes: replace what is not UTF-8 rather than fail.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool WriteJsonReport(const SwarmOptions& options, int clients, int batchSize,
                     const std::vector<RunFigures>& runs) {
  std::string text = JsonReportText(options, clients, batchSize, runs);
  const std::string& name = options.jsonFile;
  std::string temporary = name + ".tmp." + std::to_string(getpid());
  FILE* file = fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(errno));
    return false;
  }
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  written = fflush(file) == 0 && written;
  written = fsync(fileno(file)) == 0 && written;
  int error = errno;
  written = fclose(file) == 0 && written;
  if (written && rename(temporary.c_str(), name.c_str()) == 0) return true;
  if (written) error = errno;
  fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(error));
  remove(temporary.c_str());
  return false;
}
