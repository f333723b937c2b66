/*
 * Runs one client's measured window of a run. It waits for the common start, then runs in one of
 * three ways: whole batches, single timed iterations, or turns on an arrival schedule. Every
 * counted batch or iteration goes to the Recorder, and scheduled turns also go to the LagTally. An
 * optional warm-up runs first on a copy of the recorder that has no timeline; its figures are
 * dropped because each window function clears the recorder, the lags and the totals before it
 * starts. RunClientWindow then fills the note from the totals and, when there is a timeline,
 * closes that timeline.
 */
#include "swarm/client_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "driver/platform.h"
#include "swarm/arrival_schedule.h"
#include "swarm/pacing.h"

namespace {

// A sleep can wake late, so the last 2 ms before the start are spent reading the clock instead.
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

struct WindowClock {
  int64_t stopNs;      // the common end, or the bound when it comes first
  int64_t previousNs;  // the end of the last counted batch or iteration
  // A value of 0 means no batch has been timed yet, so the first pass always runs a whole batch.
  int64_t lastBatchNs = 0;
};

void ClearRecorder(Recorder* recorder) {
  ClearLatencies(recorder->latencies);
  recorder->late = 0;
}

// One iteration at a time up to the end of the window.
void RunLastIterations(const RunContext& run, WindowClock* clock, Recorder* recorder,
                       ClientTotals* totals) {
  for (;;) {
    int64_t counted = totals->iterations;
    int stopped = RunIteration(run, &totals->iterations);
    int64_t now = MonotonicNs();
    if (stopped != 0) {
      totals->stopped = 1;
      return;
    }
    // An iteration that ends past the stop is taken back and not recorded.
    if (now > clock->stopNs) {
      totals->iterations = counted;
      return;
    }
    Record(recorder, now, static_cast<uint64_t>(now - clock->previousNs), 1);
    clock->previousNs = now;
  }
}

void FinishTotals(const RunWindow& window, ClientTotals* totals) {
  // The window counts as past its bound only when the bound came before the deadline and the clock
  // has reached it.
  totals->pastBound = window.boundNs < window.deadlineNs && MonotonicNs() >= window.boundNs;
}

}  // namespace

ClientPlan PlanOfClient(const SwarmOptions& options, LatencyBasis basis, int clients, int rank) {
  ClientPlan plan;
  plan.basis = basis;
  // The launch's rate is shared out among the clients. For example, a rate of 1000 with 4 clients
  // gives 250 per second each.
  if (basis == kBasisScheduled && clients > 0) plan.ratePerSecond = options.rate / clients;
  plan.poisson = options.poisson;
  plan.seed = options.seed;
  plan.stream = rank;
  // For example, a limit of 1.5 ms becomes 1500000 ns.
  plan.limitNs = static_cast<uint64_t>(std::llround(options.latencyLimitMs * 1e6));
  return plan;
}

void RunBatchWindow(const RunContext& run, const RunWindow& window, const BatchObserver& observer,
                    Recorder* recorder, ClientTotals* totals) {
  ClearRecorder(recorder);
  *totals = ClientTotals();
  int64_t start = WaitForMoment(window.startNs);
  // The window stops at whichever comes first, the common deadline or the bound.
  WindowClock clock{std::min(window.deadlineNs, window.boundNs), start};
  totals->firstNs = start;
  // The clock is read once per batch: the end of one batch is the start of the next.
  for (;;) {
    // The window switches to single iterations once less than two batches' time remains. For
    // example, with a last batch of 10 ms and 15 ms left, no further batch runs that could overrun
    // the stop.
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
    // A batch that ends after the stop is not counted, and the iteration count goes back to its
    // value before the batch.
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
  FinishTotals(window, totals);
}

void RunOpWindow(const RunContext& run, const RunWindow& window, const BatchObserver& observer,
                 Recorder* recorder, ClientTotals* totals) {
  ClearRecorder(recorder);
  *totals = ClientTotals();
  int64_t previous = WaitForMoment(window.startNs);
  int64_t stopNs = std::min(window.deadlineNs, window.boundNs);
  totals->firstNs = previous;
  // Here each iteration is timed, but the observer is still called once every batchSize
  // iterations.
  int untilObserved = run.batchSize;
  for (;;) {
    int stopped = RunIteration(run, &totals->iterations);
    int64_t now = MonotonicNs();
    if (stopped != 0) {
      totals->stopped = 1;
      break;
    }
    if (now > stopNs) {
      // RunIteration has already counted the late iteration, so that count is undone here.
      --totals->iterations;
      break;
    }
    Record(recorder, now, static_cast<uint64_t>(now - previous), 1);
    previous = now;
    if (--untilObserved > 0) continue;
    untilObserved = run.batchSize;
    if (observer.afterBatch != nullptr)
      observer.afterBatch(observer.context, now, totals->iterations);
  }
  totals->lastNs = previous;
  FinishTotals(window, totals);
}

void RunRateWindow(const RunContext& run, const RunWindow& window, const ClientPlan& plan,
                   const BatchObserver& observer, Recorder* recorder, LagTally* lags,
                   ClientTotals* totals) {
  ClearRecorder(recorder);
  ClearLatencies(lags->lags);
  *lags = LagTally{lags->lags};
  *totals = ClientTotals();
  ArrivalSchedule schedule =
      StartSchedule(window.startNs, plan.ratePerSecond, plan.poisson, plan.seed, plan.stream);
  int64_t stopNs = std::min(window.deadlineNs, window.boundNs);
  totals->firstNs = window.startNs;
  totals->lastNs = window.startNs;
  PrepareToPace();
  int64_t now = MonotonicNs();
  int64_t due = 0;
  for (;;) {
    due = NextArrivalNs(&schedule);
    // The schedule ends the run at the deadline; the bound is checked only after waiting for the
    // turn.
    if (due >= window.deadlineNs) break;
    // Only an early turn waits. A late turn starts at once with the time already read.
    if (now < due) now = WaitUntilNs(due);
    if (now > stopNs) break;
    bool skipped = SkipsTurn(now - due, plan.limitNs);
    // Every turn counts its lag, including the skipped ones, which record no latency and run
    // nothing.
    CountTurn(lags, now - due, skipped);
    if (skipped) {
      RecordSkipped(recorder, now);
      continue;
    }
    int stopped = RunIteration(run, &totals->iterations);
    int64_t end = MonotonicNs();
    if (stopped != 0) {
      totals->stopped = 1;
      break;
    }
    now = end;
    if (end > stopNs) {
      --totals->iterations;
      break;
    }
    // Latency runs from the time the turn was due, so time spent late is included.
    Record(recorder, end, static_cast<uint64_t>(end - due), 1);
    totals->lastNs = end;
    if (observer.afterBatch != nullptr)
      observer.afterBatch(observer.context, end, totals->iterations);
  }
  // The client kept to its schedule up to the first turn it did not take: the common end when
  // it took every turn due before it.
  if (totals->stopped == 0) {
    // The last end is moved forward to the first turn that was not taken, but never past the
    // deadline.
    totals->lastNs = std::max(totals->lastNs, std::min(due, window.deadlineNs));
  }
  FinishTotals(window, totals);
}

namespace {

// kBasisBatch, like any value not matched, runs the batch window.
void RunPart(const RunContext& run, const RunWindow& window, const ClientPlan& plan,
             const BatchObserver& observer, Recorder* recorder, LagTally* lags,
             ClientTotals* totals) {
  switch (plan.basis) {
    case kBasisScheduled:
      RunRateWindow(run, window, plan, observer, recorder, lags, totals);
      return;
    case kBasisOp:
      RunOpWindow(run, window, observer, recorder, totals);
      return;
    case kBasisBatch:
      break;
  }
  RunBatchWindow(run, window, observer, recorder, totals);
}

// Nothing of a warm-up is kept: no timeline, and its figures are dropped.
bool RunWarmup(const RunContext& run, const RunWindow& window, const ClientPlan& plan,
               Recorder* recorder, LagTally* lags, ClientTotals* totals) {
  // With no warm-up, that is when its start is not before the window's, the measured part goes
  // ahead at once.
  if (window.warmupStartNs >= window.startNs) return true;
  RunWindow warmup = window;
  warmup.startNs = window.warmupStartNs;
  warmup.deadlineNs = window.startNs;
  // The copy shares the real latency histogram, which the measured part clears before it starts.
  Recorder untimed = *recorder;
  untimed.timeline = nullptr;
  RunPart(run, warmup, plan, BatchObserver(), &untimed, lags, totals);
  // The measured part runs only if the warm-up neither stopped nor passed the bound.
  return totals->stopped == 0 && !totals->pastBound;
}

void NoteTotals(const RunWindow& window, const ClientTotals& totals, const Recorder& recorder,
                const LagTally& lags, ClientFiguresNote* note) {
  note->stopped = totals.stopped;
  note->iterations = totals.iterations;
  // Times in the note are relative to the window's start.
  note->startNs = totals.firstNs - window.startNs;
  note->endNs = totals.lastNs - window.startNs;
  note->late = recorder.late;
  note->turns = lags.turns;
  note->skipped = lags.skipped;
  note->lagSumNs = lags.sumNs;
  note->lagMaxNs = lags.maxNs;
}

}  // namespace

void RunClientWindow(const RunContext& run, const RunWindow& window, const ClientPlan& plan,
                     const BatchObserver& observer, ClientTimeline* timeline,
                     ClientFiguresNote* note, ClientTotals* totals) {
  Recorder recorder{&note->latencies, timeline, plan.limitNs, 0};
  LagTally lags{&note->lags};
  note->timeline.clear();
  if (timeline != nullptr) StartTimeline(timeline, window.startNs);
  int64_t endNs = window.startNs;  // a client stopped in the warm-up has one empty interval
  if (RunWarmup(run, window, plan, &recorder, &lags, totals)) {
    RunPart(run, window, plan, observer, &recorder, &lags, totals);
    NoteTotals(window, *totals, recorder, lags, note);
    // A client that ran to the end has every interval, empty ones after a stall included.
    endNs = totals->stopped != 0 ? totals->lastNs : window.deadlineNs;
  } else {
    *note = ClientFiguresNote{};
    // When the warm-up fails, the note is reset but keeps whether the client stopped.
    note->stopped = totals->stopped;
  }
  if (timeline == nullptr) return;
  FinishTimeline(timeline, endNs);
  // With a timeline, the note's histogram is replaced by the sum of all the timeline's intervals.
  note->latencies = timeline->whole;
  note->timeline = TimelineBytes(*timeline);
}
