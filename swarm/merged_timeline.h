// Rank 0's timeline of a run: the clients' timelines merged interval by interval as they
// arrive, each client's bytes merged and then let go, so that memory follows the intervals and
// not the clients. Counts stay encoded (count_encoding.h) and are added without a full
// histogram; an hour of 1-second intervals of 1,024 clients fits in a few MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swarm/latency_histogram.h"
#include "swarm/timeline_format.h"

struct MergedInterval {
  uint64_t iterations = 0;  // of every client
  uint64_t late = 0;
  uint64_t skipped = 0;
  uint64_t lowestClientIterations = 0;  // among the clients that have this interval
  uint64_t highestClientIterations = 0;
  uint32_t clients = 0;  // the clients that have this interval (one that stopped early has fewer)
  uint64_t maxNs = 0;
  std::vector<uint8_t> counts;  // encoded
};

struct MergedTimeline {
  TimelineGrid grid{0, 0};
  int clients = 0;                        // timelines merged
  std::vector<MergedInterval> intervals;  // as many as the longest timeline merged
  std::vector<uint8_t> scratch;           // room for one interval's merged counts
};

// An empty merge of timelines of this grid.
TimelineStatus StartMerge(MergedTimeline* merged, TimelineGrid grid);

// Adds one client's serialized timeline. Anything but kTimelineOk leaves merged unchanged.
TimelineStatus MergeTimeline(MergedTimeline* merged, const uint8_t* data, size_t size);

// What the table, the JSON document and the charts show of one merged interval.
struct IntervalFigures {
  double startSeconds;  // from the run's start
  double endSeconds;
  bool partial;  // the last interval, shorter than the others
  uint32_t clients;
  uint64_t iterations;
  double rate;        // iterations per second of the interval, all clients
  double lowestRate;  // of one client
  double highestRate;
  uint64_t p50;  // latencies in ns, as LatencyPercentile gives them; 0 without iterations
  uint64_t p90;
  uint64_t p99;
  uint64_t p99_9;
  uint64_t maxNs;
  uint64_t late;
  uint64_t skipped;
};

// Figures of interval `index` of merged; scratch (the caller's) receives its histogram.
IntervalFigures FiguresOfInterval(const MergedTimeline& merged, size_t index,
                                  LatencyHistogram* scratch);
