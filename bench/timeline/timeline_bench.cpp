// The swarm's timelines at the size of a long launch, without MPI: simulated clients record
// realistic latencies into their timelines through the clients' own code, and rank 0's merge is
// called directly, one client's timeline at a time, as the launch hands them over.
//
//   zorbinel-timeline-bench one-client|merge [--clients N] [--intervals N] [--seed N]
//
// one-client: one client records and closes N intervals of 1 s; prints its time, what closing
//   an interval costs, the size of its timeline and the process's peak memory.
// merge: N clients' timelines made one after another, each merged and let go; prints the time
//   of the merges alone, of the figures and the interval log of every merged interval, the
//   merged timeline's size and the process's peak memory.
//
// Output: one "NAME VALUE" line per figure (bench/timeline.sh hands them to summarize.py).
//
// Latencies are realistic in shape: each client has a median of its own (4 to 40 us, as file
// server operations take), drifting slowly and a little at random from second to second, a
// log-normal body around it (sigma 0.12 to 0.24) and a sparse tail (a few iterations a second
// up to 100 ms, now and then a stall of 100 to 500 ms); iterations per second follow the
// median. An interval then has 100 to 300 buckets that are not empty. The body is counted per
// bucket (the layout's buckets are evenly spaced on a log scale above 256 ns), not drawn
// iteration by iteration, so that 1,024 clients take seconds, not hours.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "swarm/client_timeline.h"
#include "swarm/count_encoding.h"
#include "swarm/hlog_writer.h"
#include "swarm/merged_timeline.h"

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int kBucketsPerDoubling = 128;

// Processor time of this process: on a machine others share, it is not stretched by their load
// as the wall clock is, and this program does nothing but compute.
int64_t CpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

struct Options {
  bool merge = false;
  int clients = 1024;
  int intervals = 3600;
  uint64_t seed = 1;
};

// splitmix64: small, fast, and the same sequence everywhere.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

// The share of a log-normal body in each bucket around the median's, by the offset from it.
struct BodyShape {
  int lowest;  // the offset of shares[0]
  std::vector<double> shares;
};

BodyShape MakeShape(double sigma) {
  BodyShape shape;
  int reach = static_cast<int>(std::ceil(4.5 * sigma * kBucketsPerDoubling / std::log(2.0)));
  shape.lowest = -reach;
  auto cdf = [sigma](double offset) {
    double z = offset * std::log(2.0) / kBucketsPerDoubling / sigma;
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
  };
  for (int offset = -reach; offset < reach; ++offset) {
    shape.shares.push_back(cdf(offset + 1) - cdf(offset));
  }
  return shape;
}

struct Client {
  Random random;
  double medianNs;
  const BodyShape* shape;
};

// One interval of a client: its body per bucket, its tail, now and then a stall.
void RecordInterval(Client* client, int64_t second, ClientTimeline* timeline) {
  Random& random = client->random;
  double drift = 1.0 + 0.15 * std::sin(static_cast<double>(second) / 600.0 * 6.283) +
                 0.03 * (random.Uniform() - 0.5);
  double median = client->medianNs * drift;
  double iterations = 0.8e9 / median;
  int center = LatencyBucketOf(static_cast<uint64_t>(median));
  const BodyShape& shape = *client->shape;
  for (size_t j = 0; j < shape.shares.size(); ++j) {
    // Rounded up or down at random, so that thin buckets are sometimes empty.
    auto count = static_cast<uint64_t>(iterations * shape.shares[j] + random.Uniform());
    if (count == 0) continue;
    int bucket = center + shape.lowest + static_cast<int>(j);
    RecordTimelineLatency(timeline, LatencyBucketBounds(bucket).lower, count);
  }
  int tail = static_cast<int>(random.Next() % 17);  // 0 to 16 slow iterations a second
  for (int i = 0; i < tail; ++i) {
    double slow = median * 3.0 / std::pow(random.Uniform() + 1e-9, 0.7);
    RecordTimelineLatency(timeline, static_cast<uint64_t>(std::fmin(slow, 1e8)), 1);
  }
  if (random.Next() % 900 == 0) {
    RecordTimelineLatency(timeline, static_cast<uint64_t>(1e8 + random.Uniform() * 4e8), 1);
  }
}

struct ClientRun {
  std::vector<uint8_t> bytes;
  int64_t closingNs;  // spent in the calls that closed intervals
};

ClientRun RunClient(int rank, const Options& options, const std::vector<BodyShape>& shapes,
                    ClientTimeline* timeline) {
  Client client{Random{options.seed * 1000003u + static_cast<uint64_t>(rank)}, 0.0, nullptr};
  client.medianNs = 4000.0 * std::pow(10.0, client.random.Uniform());
  client.shape = &shapes[static_cast<size_t>(rank) % shapes.size()];
  TimelineGrid grid{kSecond, options.intervals * kSecond};
  if (PrepareTimeline(timeline, grid, rank) != kTimelineOk) {
    fprintf(stderr, "timeline bench: cannot prepare a timeline of %d intervals\n",
            options.intervals);
    exit(2);
  }
  const int64_t start = 1000 * kSecond;
  StartTimeline(timeline, start);
  ClientRun run{{}, 0};
  for (int64_t second = 0; second < options.intervals; ++second) {
    int64_t before = CpuNs();
    AdvanceTimeline(timeline, start + second * kSecond + kSecond / 2);
    run.closingNs += CpuNs() - before;
    RecordInterval(&client, second, timeline);
  }
  FinishTimeline(timeline, start + grid.runNs);
  run.bytes = TimelineBytes(*timeline);
  return run;
}

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double Ms(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

void OneClient(const Options& options, const std::vector<BodyShape>& shapes) {
  auto timeline = std::make_unique<ClientTimeline>();
  int64_t started = CpuNs();
  ClientRun run = RunClient(0, options, shapes, timeline.get());
  int64_t ended = CpuNs();
  uint64_t busy = 0;
  TimelineReader reader{};
  OpenTimeline(run.bytes.data(), run.bytes.size(), &reader);
  IntervalRecord record{};
  auto histogram = std::make_unique<LatencyHistogram>();
  while (reader.next < reader.header.intervals && NextInterval(&reader, &record) == kTimelineOk) {
    ClearLatencies(histogram.get());
    AddEncodedCounts(record.counts, record.countsSize, histogram.get());
    for (uint64_t count : histogram->counts) busy += count != 0 ? 1 : 0;
  }
  printf("one.ms %.1f\n", Ms(ended - started));
  printf("one.close_us %.2f\n", Ms(run.closingNs) * 1000.0 / options.intervals);
  printf("one.buckets %.1f\n", static_cast<double>(busy) / options.intervals);
  printf("one.timeline_kib %.1f\n", static_cast<double>(run.bytes.size()) / 1024.0);
  printf("one.peak_kib %ld\n", PeakKib());
}

void Merge(const Options& options, const std::vector<BodyShape>& shapes) {
  auto timeline = std::make_unique<ClientTimeline>();
  MergedTimeline merged;
  StartMerge(&merged, TimelineGrid{kSecond, options.intervals * kSecond});
  int64_t merging = 0;
  for (int rank = 0; rank < options.clients; ++rank) {
    ClientRun run = RunClient(rank, options, shapes, timeline.get());
    int64_t before = CpuNs();
    if (MergeTimeline(&merged, run.bytes.data(), run.bytes.size()) != kTimelineOk) {
      fprintf(stderr, "timeline bench: the timeline of client %d did not merge\n", rank);
      exit(1);
    }
    merging += CpuNs() - before;
  }

  // What rank 0 does with the merged timeline: the figures of each interval, and its log.
  auto scratch = std::make_unique<LatencyHistogram>();
  int64_t before = CpuNs();
  double check = 0.0;
  for (size_t k = 0; k < merged.intervals.size(); ++k) {
    check += static_cast<double>(FiguresOfInterval(merged, k, scratch.get()).p99);
  }
  int64_t figured = CpuNs();
  const char* folder = getenv("TMPDIR");
  std::string log = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                    "/timeline-bench-" + std::to_string(getpid()) + ".hlog";
  HlogWriter writer;
  bool written = OpenHlog(&writer, log, "zorbinel-timeline-bench", 0.0);
  for (size_t k = 0; written && k < merged.intervals.size(); ++k) {
    const MergedInterval& interval = merged.intervals[k];
    HlogInterval line{static_cast<double>(k), 1.0, interval.maxNs, interval.counts.data(),
                      interval.counts.size()};
    written = WriteHlogInterval(&writer, "", line);
  }
  written = written && CommitHlog(&writer);
  int64_t logged = CpuNs();
  remove(log.c_str());
  if (!written || check <= 0.0) {
    fprintf(stderr, "timeline bench: the merged intervals could not be written\n");
    exit(1);
  }
  size_t mergedBytes = 0;
  for (const MergedInterval& interval : merged.intervals) mergedBytes += interval.counts.size();
  printf("merge.ms %.1f\n", Ms(merging));
  printf("merge.per_client_ms %.2f\n", Ms(merging) / options.clients);
  printf("merge.figures_ms %.1f\n", Ms(figured - before));
  printf("merge.hlog_ms %.1f\n", Ms(logged - figured));
  printf("merge.merged_kib %.1f\n", static_cast<double>(mergedBytes) / 1024.0);
  printf("merge.peak_kib %ld\n", PeakKib());
}

int Usage() {
  fprintf(stderr,
          "usage: zorbinel-timeline-bench one-client|merge [--clients N] [--intervals N] "
          "[--seed N]\n");
  return 2;
}

bool Number(const char* text, long lowest, long highest, long* value) {
  char* end = nullptr;
  errno = 0;
  long parsed = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < lowest || parsed > highest) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  Options options;
  if (strcmp(argv[1], "merge") == 0) {
    options.merge = true;
  } else if (strcmp(argv[1], "one-client") != 0) {
    return Usage();
  }
  for (int i = 2; i < argc; i += 2) {
    long value = 0;
    if (i + 1 >= argc) return Usage();
    if (strcmp(argv[i], "--clients") == 0 && Number(argv[i + 1], 1, 1000000, &value)) {
      options.clients = static_cast<int>(value);
    } else if (strcmp(argv[i], "--intervals") == 0 &&
               Number(argv[i + 1], 1, kMaxTimelineIntervals, &value)) {
      options.intervals = static_cast<int>(value);
    } else if (strcmp(argv[i], "--seed") == 0 && Number(argv[i + 1], 0, LONG_MAX, &value)) {
      options.seed = static_cast<uint64_t>(value);
    } else {
      return Usage();
    }
  }
  std::vector<BodyShape> shapes;
  for (double sigma : {0.12, 0.16, 0.20, 0.24}) shapes.push_back(MakeShape(sigma));
  if (options.merge) {
    Merge(options, shapes);
  } else {
    OneClient(options, shapes);
  }
  return 0;
}
