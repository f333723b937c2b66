// One client's part of a run: zorbinel's iterations of the test type, timed, within the run's
// common window. The window is data, on this process's own clock: every client starts at the
// common start and counts only iterations that end by the common end, however its clock and
// its speed differ from the others'. A run goes as fast as it can (closed loop: timed by the
// batch or by the iteration), or at a fixed rate (open loop: each iteration due at a time fixed
// in advance, its latency counted from then). A warm-up, when the run has one, runs the same
// way from the warm-up's start to the common start, and nothing of it is kept.
#pragma once

#include <cstdint>

#include "driver/run.h"
#include "swarm/client_timeline.h"
#include "swarm/latency_basis.h"
#include "swarm/latency_histogram.h"
#include "swarm/latency_recorder.h"
#include "swarm/messages.h"
#include "swarm/options.h"

struct RunWindow {
  int64_t warmupStartNs = 0;  // the warm-up's start; the common start when there is none
  int64_t startNs = 0;        // the common start of the measured part
  int64_t deadlineNs = 0;     // the common end
  int64_t boundNs = 0;        // the launch's bound: a run still going then has failed
};

struct ClientTotals {
  int64_t iterations = 0;
  int64_t firstNs = 0;     // its first iteration's start (fixed rate: the common start)
  int64_t lastNs = 0;      // its last counted iteration's end (fixed rate: the scheduled start
                           // of the first turn not taken, the common end when all were)
  int stopped = 0;         // 1 when an iteration ended the run (its message is written)
  bool pastBound = false;  // the bound came before the common end
};

// What a client does between batches besides timing them (the progress reports); afterBatch
// null for nothing. Closed loops tell it once per batch's worth of iterations, a fixed rate
// after every iteration.
struct BatchObserver {
  void (*afterBatch)(void* context, int64_t nowNs, int64_t count) = nullptr;
  void* context = nullptr;
};

// How this client runs: the basis, and for a fixed rate its share of the rate and its schedule.
struct ClientPlan {
  LatencyBasis basis = kBasisBatch;
  double ratePerSecond = 0.0;  // this client's share
  bool poisson = false;
  uint64_t seed = 0;
  int stream = 0;        // its rank
  uint64_t limitNs = 0;  // --latency-limit; 0: none
};

// The plan of the client of rank `rank` in a run of `clients` clients timed on `basis`: a fixed
// rate is shared evenly by the run's clients.
ClientPlan PlanOfClient(const SwarmOptions& options, LatencyBasis basis, int clients, int rank);

// Waits for the common start, then runs whole batches, reading the clock once per batch. Once
// the next batch would likely end past the common end (by the last batch's length), it goes on
// one iteration at a time, so the window's end is exact to one iteration; an iteration or
// batch that ends past the common end is not counted. Every counted batch goes into the
// recorder (cleared first) as its iterations' mean; the observer is told after each one.
void RunBatchWindow(const RunContext& run, const RunWindow& window, const BatchObserver& observer,
                    Recorder* recorder, ClientTotals* totals);

// As RunBatchWindow, one iteration at a time, with one clock reading per iteration: the end of
// one is the start of the next, and each iteration's own time goes into the recorder.
void RunOpWindow(const RunContext& run, const RunWindow& window, const BatchObserver& observer,
                 Recorder* recorder, ClientTotals* totals);

// At a fixed rate: each iteration waits for its scheduled start (sleeping until shortly
// before it, then reading the clock), and its latency runs from its scheduled start to its end.
// A turn already later than the limit is skipped; turns due at or after the common end are not
// taken. Every turn's lag (its start minus its scheduled start) goes into lags (cleared first).
void RunRateWindow(const RunContext& run, const RunWindow& window, const ClientPlan& plan,
                   const BatchObserver& observer, Recorder* recorder, LagTally* lags,
                   ClientTotals* totals);

// The plan's way over the whole window: its warm-up (unobserved, its figures dropped, nothing
// in the timeline), then the measured part into the note, with the note's times relative to
// the common start. When timeline is not null (prepared for the run), the measured part is
// recorded into its intervals, counted from the common start, and the note carries its bytes.
void RunClientWindow(const RunContext& run, const RunWindow& window, const ClientPlan& plan,
                     const BatchObserver& observer, ClientTimeline* timeline,
                     ClientFiguresNote* note, ClientTotals* totals);
