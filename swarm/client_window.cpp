#include "swarm/client_window.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "driver/platform.h"

namespace {

constexpr int64_t kSpinNs = 2000000;  // the last stretch before the start is not slept

// Sleeps until shortly before the moment, then reads the clock until it comes.
int64_t WaitForMoment(int64_t momentNs) {
  int64_t now = MonotonicNs();
  if (momentNs - now > kSpinNs) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(momentNs - now - kSpinNs));
  }
  while ((now = MonotonicNs()) < momentNs) {
  }
  return now;
}

// Where a window's counted iterations go. With a timeline, into its current interval only: the
// intervals add up to the run's histogram, which is taken from them at the end.
struct Recorder {
  LatencyHistogram* latencies;
  ClientTimeline* timeline;
};

// The one place a window records: `iterations` iterations that ended at nowNs and took
// `nanoseconds` together (each counts as an equal share).
inline void Record(const Recorder& recorder, int64_t nowNs, uint64_t nanoseconds, int iterations) {
  if (recorder.timeline == nullptr) {
    RecordBatch(recorder.latencies, nanoseconds, iterations);
    return;
  }
  AdvanceTimeline(recorder.timeline, nowNs);
  RecordTimelineBatch(recorder.timeline, nanoseconds, iterations);
}

struct WindowClock {
  int64_t stopNs;      // the common end, or the bound when it comes first
  int64_t previousNs;  // the end of the last counted batch or iteration
  int64_t lastBatchNs = 0;
};

// One iteration at a time up to the end of the window.
void RunLastIterations(const RunContext& run, WindowClock* clock, const Recorder& recorder,
                       ClientTotals* totals) {
  for (;;) {
    int64_t counted = totals->iterations;
    int stopped = RunIteration(run, &totals->iterations);
    int64_t now = MonotonicNs();
    if (stopped != 0) {
      totals->stopped = 1;
      return;
    }
    if (now > clock->stopNs) {
      totals->iterations = counted;
      return;
    }
    Record(recorder, now, static_cast<uint64_t>(now - clock->previousNs), 1);
    clock->previousNs = now;
  }
}

}  // namespace

void RunBatchWindow(const RunContext& run, const RunWindow& window, const BatchObserver& observer,
                    LatencyHistogram* latencies, ClientTimeline* timeline, ClientTotals* totals) {
  ClearLatencies(latencies);
  *totals = ClientTotals();
  Recorder recorder{latencies, timeline};
  if (timeline != nullptr) StartTimeline(timeline, window.startNs);
  int64_t start = WaitForMoment(window.startNs);
  WindowClock clock{std::min(window.deadlineNs, window.boundNs), start};
  totals->firstNs = start;
  // The clock is read once per batch: the end of one batch is the start of the next.
  for (;;) {
    if (clock.lastBatchNs > 0 && clock.stopNs - clock.previousNs < 2 * clock.lastBatchNs) {
      RunLastIterations(run, &clock, recorder, totals);
      break;
    }
    int64_t counted = totals->iterations;
    int stopped = RunBatch(run, &totals->iterations);
    int64_t now = MonotonicNs();
    if (stopped != 0) {
      totals->stopped = 1;
      break;
    }
    if (now > clock.stopNs) {
      totals->iterations = counted;
      break;
    }
    clock.lastBatchNs = now - clock.previousNs;
    Record(recorder, now, static_cast<uint64_t>(clock.lastBatchNs), run.batchSize);
    clock.previousNs = now;
    if (observer.afterBatch != nullptr)
      observer.afterBatch(observer.context, now, totals->iterations);
  }
  totals->lastNs = clock.previousNs;
  if (timeline != nullptr) {
    // A client that ran to the end has every interval, empty ones after a stall included.
    FinishTimeline(timeline, totals->stopped != 0 ? totals->lastNs : window.deadlineNs);
    *latencies = timeline->whole;
  }
  totals->pastBound = window.boundNs < window.deadlineNs && MonotonicNs() >= window.boundNs;
}
