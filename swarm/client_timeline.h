// One client's timeline of a run: per interval, its iterations, late and skipped iterations
// and latency histogram. The interval being recorded is a full histogram, so recording costs
// what recording into any histogram costs, with no system call and no allocation; each
// interval, once over, is kept compactly in the timeline's bytes (timeline_format.h), which are
// what the client sends to rank 0. Intervals are counted from the run's common start, so
// interval k is the same slice of the run on every client.
//
// In a run:
//   PrepareTimeline before the start barrier (it allocates);
//   StartTimeline with the clock reading the run's intervals count from;
//   after every clock reading the loop takes: AdvanceTimeline(now), then the Record and Count
//   calls for what ended at `now` (an iteration counts in the interval in which it ended);
//   FinishTimeline with the run's end; then send TimelineBytes.
#pragma once

#include <cstdint>
#include <vector>

#include "swarm/latency_histogram.h"
#include "swarm/timeline_format.h"

struct ClientTimeline {
  TimelineHeader header;
  int64_t startNs;       // the run's common start, on this client's monotonic clock
  int64_t current;       // the interval being recorded
  int64_t currentEndNs;  // when it ends; the last interval never does, and takes what comes late
  uint64_t iterations;   // of the current interval
  uint64_t late;
  uint64_t skipped;
  LatencyHistogram latencies;   // of the current interval
  LatencyHistogram whole;       // every interval closed so far, added up: the run's histogram
  std::vector<uint8_t> bytes;   // the header, then one record per closed interval
  std::vector<uint8_t> counts;  // room to encode an interval's counts in
};

// Sets the timeline up for a run of the grid's intervals and reserves room for its records.
TimelineStatus PrepareTimeline(ClientTimeline* timeline, TimelineGrid grid, int rank);

// The run starts now (startNs, the clock the caller's loop reads).
void StartTimeline(ClientTimeline* timeline, int64_t startNs);

// Closes the intervals that ended before nowNs. Out of line: once per interval.
void CloseIntervals(ClientTimeline* timeline, int64_t nowNs);

inline void AdvanceTimeline(ClientTimeline* timeline, int64_t nowNs) {
  if (nowNs >= timeline->currentEndNs) CloseIntervals(timeline, nowNs);
}

// Iterations that ended in the current interval, each of `nanoseconds`.
inline void RecordTimelineLatency(ClientTimeline* timeline, uint64_t nanoseconds,
                                  uint64_t iterations) {
  timeline->iterations += iterations;
  RecordLatency(&timeline->latencies, nanoseconds, iterations);
}

// One batch that ended in the current interval (RecordBatch's reading of it).
inline void RecordTimelineBatch(ClientTimeline* timeline, uint64_t batchNanoseconds,
                                int batchSize) {
  if (batchSize <= 0) return;
  timeline->iterations += static_cast<uint64_t>(batchSize);
  RecordBatch(&timeline->latencies, batchNanoseconds, batchSize);
}

// Of the fixed-rate mode: iterations that took longer than the limit (recorded as well), and
// iterations skipped because they were already late at their turn (not recorded, not counted
// as iterations).
inline void CountTimelineLate(ClientTimeline* timeline, uint64_t count) {
  timeline->late += count;
}
inline void CountTimelineSkipped(ClientTimeline* timeline, uint64_t count) {
  timeline->skipped += count;
}

// The run ended at endNs: every interval up to the one holding endNs is closed (all of the
// run's when endNs is at or past its end; fewer when the client stopped early), and the header
// written. The timeline's `whole` is then the run's histogram. Once per run.
void FinishTimeline(ClientTimeline* timeline, int64_t endNs);

// The serialized timeline, complete once FinishTimeline has run.
inline const std::vector<uint8_t>& TimelineBytes(const ClientTimeline& timeline) {
  return timeline.bytes;
}
