// Where a client's loop puts what it measures: every latency goes through Record, called in one
// place per way of running a window with the clock reading the loop already holds, so that a
// timeline counts it in the interval in which it ended with no clock reading of its own. A
// fixed-rate run also counts each turn's schedule lag. Fixed memory: histograms and counters,
// nothing per iteration.
#pragma once

#include <cstdint>

#include "swarm/client_timeline.h"
#include "swarm/latency_histogram.h"

// With a timeline, latencies go into its current interval only: the intervals add up to the
// run's histogram, which is taken from them at the end.
struct Recorder {
  LatencyHistogram* latencies = nullptr;
  ClientTimeline* timeline = nullptr;  // null: no intervals
  uint64_t limitNs = 0;                // --latency-limit; 0: none
  int64_t late = 0;                    // iterations that took longer than the limit
};

// `iterations` iterations that ended at nowNs and took `nanoseconds` together, each an equal
// share; late when that share is over the limit.
inline void Record(Recorder* recorder, int64_t nowNs, uint64_t nanoseconds, int iterations) {
  if (iterations <= 0) return;
  auto count = static_cast<uint64_t>(iterations);
  bool late = recorder->limitNs != 0 && nanoseconds / count > recorder->limitNs;
  if (late) recorder->late += iterations;
  if (recorder->timeline == nullptr) {
    RecordBatch(recorder->latencies, nanoseconds, iterations);
    return;
  }
  AdvanceTimeline(recorder->timeline, nowNs);
  RecordTimelineBatch(recorder->timeline, nanoseconds, iterations);
  if (late) CountTimelineLate(recorder->timeline, count);
}

// A fixed-rate turn skipped at nowNs: counted in the timeline's interval (the run's total is the
// lag tally's).
inline void RecordSkipped(Recorder* recorder, int64_t nowNs) {
  if (recorder->timeline == nullptr) return;
  AdvanceTimeline(recorder->timeline, nowNs);
  CountTimelineSkipped(recorder->timeline, 1);
}

// A fixed-rate run's turns: each iteration whose scheduled start came within the window.
struct LagTally {
  LatencyHistogram* lags = nullptr;
  int64_t turns = 0;
  int64_t skipped = 0;  // turns not run: already later than the limit when they came
  int64_t sumNs = 0;
  int64_t maxNs = 0;
};

// Whether a turn that comes lagNs after its scheduled start is skipped: only with a limit, and
// only when it is already past it.
inline bool SkipsTurn(int64_t lagNs, uint64_t limitNs) {
  return limitNs != 0 && lagNs > static_cast<int64_t>(limitNs);
}

// Counts a turn that began lagNs after its scheduled start (0 or more).
void CountTurn(LagTally* tally, int64_t lagNs, bool skipped);
