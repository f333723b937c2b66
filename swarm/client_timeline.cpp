#include "swarm/client_timeline.h"

#include "swarm/count_encoding.h"

namespace {

// Room reserved per interval: a realistic interval's record (a few hundred busy buckets) fits,
// so that the run allocates no more; a busier one grows the buffer. Up to 8 MiB in advance.
constexpr size_t kReservedPerInterval = 1024;
constexpr size_t kMostReserved = size_t{8} << 20;

// Appends the current interval's record and starts the next one empty.
void CloseCurrent(ClientTimeline* timeline) {
  std::vector<uint8_t>* out = &timeline->bytes;
  PutZigZag(out, static_cast<int64_t>(timeline->iterations));
  PutZigZag(out, static_cast<int64_t>(timeline->late));
  PutZigZag(out, static_cast<int64_t>(timeline->skipped));
  PutZigZag(out, static_cast<int64_t>(timeline->latencies.max));
  // The counts' length goes before them, so they are encoded aside first.
  size_t size = EncodeCountsInto(timeline->latencies, &timeline->counts);
  PutZigZag(out, static_cast<int64_t>(size));
  out->insert(out->end(), timeline->counts.begin(),
              timeline->counts.begin() + static_cast<std::ptrdiff_t>(size));

  // Into the run's histogram and cleared in one pass, only as far as the interval's maximum.
  LatencyHistogram& current = timeline->latencies;
  auto last = static_cast<size_t>(LatencyBucketOf(current.max));
  for (size_t i = 0; i <= last; ++i) {
    timeline->whole.counts[i] += current.counts[i];
    current.counts[i] = 0;
  }
  if (current.max > timeline->whole.max) timeline->whole.max = current.max;
  current.max = 0;
  timeline->iterations = 0;
  timeline->late = 0;
  timeline->skipped = 0;
  ++timeline->header.intervals;
}

void EnterInterval(ClientTimeline* timeline, int64_t index) {
  TimelineGrid grid = timeline->header.grid;
  timeline->current = index;
  timeline->currentEndNs =
      index + 1 >= IntervalCount(grid) ? INT64_MAX : timeline->startNs + IntervalEndNs(grid, index);
}

// The interval that holds nowNs; the last for any time at or after the run's end.
int64_t IntervalAt(const ClientTimeline& timeline, int64_t nowNs) {
  TimelineGrid grid = timeline.header.grid;
  int64_t since = nowNs - timeline.startNs;
  if (since < 0) return 0;
  int64_t index = since / grid.intervalNs;
  int64_t last = IntervalCount(grid) - 1;
  return index < last ? index : last;
}

}  // namespace

TimelineStatus PrepareTimeline(ClientTimeline* timeline, TimelineGrid grid, int rank) {
  TimelineStatus status = CheckGrid(grid);
  if (status != kTimelineOk) return status;
  timeline->header = TimelineHeader{rank, grid, 0};
  timeline->startNs = 0;
  timeline->iterations = 0;
  timeline->late = 0;
  timeline->skipped = 0;
  ClearLatencies(&timeline->latencies);
  ClearLatencies(&timeline->whole);
  timeline->bytes.assign(kTimelineHeaderSize, 0);
  size_t room = static_cast<size_t>(IntervalCount(grid)) * kReservedPerInterval;
  timeline->bytes.reserve(kTimelineHeaderSize + (room < kMostReserved ? room : kMostReserved));
  // Room to encode the busiest interval in, made now so that the run makes none.
  timeline->latencies.max = kHighestTrackableNs;
  EncodeCountsInto(timeline->latencies, &timeline->counts);
  timeline->latencies.max = 0;
  EnterInterval(timeline, 0);
  return kTimelineOk;
}

void StartTimeline(ClientTimeline* timeline, int64_t startNs) {
  timeline->startNs = startNs;
  EnterInterval(timeline, 0);
}

void CloseIntervals(ClientTimeline* timeline, int64_t nowNs) {
  int64_t target = IntervalAt(*timeline, nowNs);
  // A stall may span intervals: each one passed over is closed empty.
  while (timeline->current < target) {
    CloseCurrent(timeline);
    EnterInterval(timeline, timeline->current + 1);
  }
}

void FinishTimeline(ClientTimeline* timeline, int64_t endNs) {
  CloseIntervals(timeline, endNs);
  CloseCurrent(timeline);
  timeline->currentEndNs = INT64_MAX;  // a finished timeline closes nothing more
  WriteTimelineHeader(timeline->header, timeline->bytes.data());
}
