// Writes an interval log of a known timeline, for the tests that read it with HdrHistogram's own
// tools, and prints as JSON what this code computes of the same data: for each series (the
// merged one and each client's tagged one), per interval its count, p50, p90 and maximum, and
// from the start up to it (as HdrHistogram's log processor adds intervals up) the count, p50,
// p90, p99, p99.9, p99.99 and maximum, each value with the bounds of its bucket.
//
//   hlog_sample OUT.hlog
//
// Four clients of 1-second intervals over a 3.5-second run (the fourth interval is partial):
// rank 0 stalls through interval 2, rank 1 stops during interval 2 and records a value beyond
// the histogram's range, rank 2 spreads over many buckets, and rank 3 holds the edges of a
// percentile's rank: 99.9 % of 1,000 and 99.99 % of 10,000 (exact products that floating point
// overshoots), 90 % of 16 (a fraction below one half) and 50 % of 3.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "swarm/client_timeline.h"
#include "swarm/count_encoding.h"
#include "swarm/hlog_writer.h"
#include "swarm/merged_timeline.h"

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kStart = 5 * kSecond;  // the clients' clock at the run's start
constexpr TimelineGrid kGrid{kSecond, 3 * kSecond + kSecond / 2};
constexpr double kStartEpoch = 1765543831.25;

struct Record {
  int64_t at;  // ns from the start
  uint64_t nanoseconds;
  uint64_t iterations;
};

std::vector<Record> ClientRecords(int rank) {
  if (rank == 0) {
    return {{100000000, 800, 1000},     {900000000, 20000, 10}, {1100000000, 1500, 2000},
            {1900000000, 250000000, 1}, {3100000000, 0, 500},   {3400000000, 999, 3}};
  }
  if (rank == 1) {
    return {{200000000, 100, 3},
            {300000000, 300, 997},
            {1500000000, uint64_t{1} << 50, 1},
            {1600000000, 2000, 999},
            {2500000000, 5000, 10}};
  }
  if (rank == 3) {
    return {{100000000, 100, 999},  {200000000, 5000, 1},  {1100000000, 100, 9999},
            {1200000000, 5000, 1},  {2100000000, 300, 2},  {2200000000, 7000, 1},
            {3100000000, 1000, 15}, {3200000000, 16000, 1}};
  }
  std::vector<Record> records;
  {
    for (int64_t i = 1; i <= 3000; ++i) {
      records.push_back({(i - 1) * 1000000, static_cast<uint64_t>(i * i * 37), 1});
    }
    for (int64_t i = 1; i <= 16; ++i) {
      records.push_back({3000000000 + i * 1000000, static_cast<uint64_t>(i * 1000), 1});
    }
  }
  return records;
}

// When each client's run ended: rank 1 stopped during interval 2.
int64_t ClientEnd(int rank) {
  return rank == 1 ? 2600000000 : kGrid.runNs + 300000;
}

std::vector<uint8_t> ClientTimelineBytes(int rank) {
  auto timeline = std::make_unique<ClientTimeline>();
  PrepareTimeline(timeline.get(), kGrid, rank);
  StartTimeline(timeline.get(), kStart);
  for (const Record& record : ClientRecords(rank)) {
    AdvanceTimeline(timeline.get(), kStart + record.at);
    RecordTimelineLatency(timeline.get(), record.nanoseconds, record.iterations);
  }
  FinishTimeline(timeline.get(), kStart + ClientEnd(rank));
  return TimelineBytes(*timeline);
}

std::string Figure(const char* name, uint64_t value) {
  LatencyBucket bucket = LatencyBucketBounds(LatencyBucketOf(value));
  char text[160];
  snprintf(text, sizeof text, "\"%s\": [%llu, %llu, %llu]", name,
           static_cast<unsigned long long>(value), static_cast<unsigned long long>(bucket.lower),
           static_cast<unsigned long long>(bucket.upper));
  return text;
}

std::string Count(uint64_t count) {
  return "\"count\": " + std::to_string(count);
}

// The figures of a series, interval by interval: {"start", "end", "interval": {...},
// "total": {...}}, each figure as [value, bucket's lower bound, its upper bound].
class SeriesJson {
 public:
  SeriesJson() : interval_(new LatencyHistogram), total_(new LatencyHistogram) {
    ClearLatencies(total_.get());
  }

  void Add(int64_t index, const uint8_t* counts, size_t size, uint64_t maxNs) {
    ClearLatencies(interval_.get());
    AddEncodedCounts(counts, size, interval_.get());
    interval_->max = maxNs;
    MergeLatencies(total_.get(), *interval_);
    const LatencyHistogram& i = *interval_;
    const LatencyHistogram& t = *total_;
    char head[64];
    snprintf(head, sizeof head, "{\"start\": %.3f, \"end\": %.3f, ",
             static_cast<double>(IntervalStartNs(kGrid, index)) / 1e9,
             static_cast<double>(IntervalEndNs(kGrid, index)) / 1e9);
    text_ += std::string(text_.empty() ? "" : ",\n    ") + head + "\"interval\": {" +
             Count(LatencyTotal(i)) + ", " + Figure("p50", LatencyPercentile(i, 50.0)) + ", " +
             Figure("p90", LatencyPercentile(i, 90.0)) + ", " + Figure("max", i.max) +
             "}, \"total\": {" + Count(LatencyTotal(t)) + ", " +
             Figure("p50", LatencyPercentile(t, 50.0)) + ", " +
             Figure("p90", LatencyPercentile(t, 90.0)) + ", " +
             Figure("p99", LatencyPercentile(t, 99.0)) + ", " +
             Figure("p99_9", LatencyPercentile(t, 99.9)) + ", " +
             Figure("p99_99", LatencyPercentile(t, 99.99)) + ", " + Figure("max", t.max) + "}}";
  }

  std::string Text(const std::string& name) const {
    return "  \"" + name + "\": [\n    " + text_ + "]";
  }

 private:
  std::unique_ptr<LatencyHistogram> interval_;
  std::unique_ptr<LatencyHistogram> total_;
  std::string text_;
};

HlogInterval LogLine(int64_t index, uint64_t maxNs, const uint8_t* counts, size_t size) {
  double start = static_cast<double>(IntervalStartNs(kGrid, index)) / 1e9;
  double end = static_cast<double>(IntervalEndNs(kGrid, index)) / 1e9;
  return HlogInterval{start, end - start, maxNs, counts, size};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: hlog_sample OUT.hlog\n");
    return 2;
  }
  HlogWriter writer;
  MergedTimeline merged;
  StartMerge(&merged, kGrid);
  if (!OpenHlog(&writer, argv[1], "hlog_sample", kStartEpoch)) {
    perror(argv[1]);
    return 1;
  }
  std::string series;
  // As rank 0 will: each client's timeline written as its tagged series and merged, then let go.
  for (int rank = 0; rank < 4; ++rank) {
    std::vector<uint8_t> bytes = ClientTimelineBytes(rank);
    if (MergeTimeline(&merged, bytes.data(), bytes.size()) != kTimelineOk) return 1;
    std::string tag = "rank-" + std::to_string(rank);
    TimelineReader reader{};
    OpenTimeline(bytes.data(), bytes.size(), &reader);
    SeriesJson figures;
    IntervalRecord record{};
    while (reader.next < reader.header.intervals) {
      int64_t index = reader.next;
      NextInterval(&reader, &record);
      WriteHlogInterval(&writer, tag,
                        LogLine(index, record.maxNs, record.counts, record.countsSize));
      figures.Add(index, record.counts, record.countsSize, record.maxNs);
    }
    series += ",\n" + figures.Text(tag);
  }
  SeriesJson figures;
  for (size_t k = 0; k < merged.intervals.size(); ++k) {
    const MergedInterval& interval = merged.intervals[k];
    auto index = static_cast<int64_t>(k);
    WriteHlogInterval(
        &writer, "",
        LogLine(index, interval.maxNs, interval.counts.data(), interval.counts.size()));
    figures.Add(index, interval.counts.data(), interval.counts.size(), interval.maxNs);
  }
  if (!CommitHlog(&writer)) {
    fprintf(stderr, "hlog_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  printf("{\n%s%s\n}\n", figures.Text("").c_str(), series.c_str());
  return 0;
}
