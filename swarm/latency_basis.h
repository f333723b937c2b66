// How a launch times its iterations. A run at a fixed rate times each iteration from its
// scheduled start. A run as fast as it goes times each iteration (op) or each batch, divided by
// its size (batch); `auto` picks op when a reading of the clock (with its count) costs at most
// 2 % of an iteration, which rank 0 finds out before the runs: that cost over many readings, and
// an iteration's mean time in a short trial of batches. Rank 0 decides, and every client of a
// run is told with its window.
#pragma once

#include <cstdint>

#include "driver/run.h"
#include "swarm/options.h"

enum LatencyBasis : int64_t { kBasisBatch = 0, kBasisOp = 1, kBasisScheduled = 2 };

constexpr double kOpClockShare = 0.02;  // the most of an iteration a clock reading may cost

struct LatencyChoice {
  LatencyRequest requested = kLatencyAuto;
  LatencyBasis basis = kBasisBatch;
  double clockCostNs = 0.0;
  double trialIterationNs = -1.0;  // below 0: no trial was made
};

// op or batch as asked; auto: op when the clock costs at most kOpClockShare of a trial
// iteration (a trial that failed, trialIterationNs <= 0, gives batch); a fixed rate: scheduled.
LatencyBasis ChooseLatencyBasis(LatencyRequest requested, bool fixedRate, double clockCostNs,
                                double trialIterationNs);

// "op", "batch", "scheduled"; "auto", "op", "batch".
const char* BasisName(LatencyBasis basis);
const char* RequestName(LatencyRequest request);

// What timing one iteration costs: a reading of the monotonic clock and its count in a
// histogram, the median over rounds of many.
double ClockReadingCostNs();

// An iteration's mean time over whole batches for about trialNs (at least one batch); -1 when
// an iteration stopped the trial.
double TrialIterationNs(const RunContext& run, int64_t trialNs);

// Rank 0, after the set-ups: measures what the options leave open and chooses.
LatencyChoice ChooseForLaunch(const SwarmOptions& options, const RunContext& run);
