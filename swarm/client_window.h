// One client's part of a run: zorbinel's batches of the test type, timed one by one, within the
// run's common window. The window is data, on this process's own clock: every client starts
// at the common start and counts only iterations that end by the common end, however its
// clock and its speed differ from the others'.
#pragma once

#include <cstdint>

#include "driver/run.h"
#include "swarm/client_timeline.h"
#include "swarm/latency_histogram.h"

struct RunWindow {
  int64_t startNs = 0;     // the common start
  int64_t deadlineNs = 0;  // the common end
  int64_t boundNs = 0;     // the launch's bound: a run still going then has failed
};

struct ClientTotals {
  int64_t iterations = 0;
  int64_t firstNs = 0;     // its first batch's start
  int64_t lastNs = 0;      // its last counted iteration's end
  int stopped = 0;         // 1 when an iteration ended the run (its message is written)
  bool pastBound = false;  // the bound came before the common end
};

// What a client does between batches besides timing them (the progress reports); afterBatch
// null for nothing.
struct BatchObserver {
  void (*afterBatch)(void* context, int64_t nowNs, int64_t count) = nullptr;
  void* context = nullptr;
};

// Waits for the common start, then runs whole batches, reading the clock once per batch. Once
// the next batch would likely end past the common end (by the last batch's length), it goes on
// one iteration at a time, so the window's end is exact to one iteration; an iteration or
// batch that ends past the common end is not counted. Every counted batch goes into latencies
// (cleared first) and, when timeline is not null (prepared for the run), into the timeline's
// interval in which it ended, counted from the common start; the observer is told after each
// counted batch.
void RunBatchWindow(const RunContext& run, const RunWindow& window, const BatchObserver& observer,
                    LatencyHistogram* latencies, ClientTimeline* timeline, ClientTotals* totals);
