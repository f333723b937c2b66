/*
 * Decides how a launch times its iterations and measures the two costs that decision rests on.
 * ChooseForLaunch times a clock reading, and only when the request is auto and the run is not at a
 * fixed rate does it run a trial of batches of about 100 ms. It then passes both figures to
 * ChooseLatencyBasis. The clock cost comes from 31 rounds of 1000 readings each.
 */
#include "swarm/latency_basis.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "driver/platform.h"
#include "swarm/latency_histogram.h"

namespace {

constexpr int kClockRounds = 31;
constexpr int kReadingsPerRound = 1000;
constexpr int64_t kTrialNs = 100000000;

}  // namespace

LatencyBasis ChooseLatencyBasis(LatencyRequest requested, bool fixedRate, double clockCostNs,
                                double trialIterationNs) {
  // A fixed rate takes precedence over any request.
  if (fixedRate) return kBasisScheduled;
  if (requested == kLatencyOp) return kBasisOp;
  if (requested == kLatencyBatch) return kBasisBatch;
  // For example, a 40 ns clock cost against a 1500 ns iteration exceeds 0.02 × 1500 = 30, so the
  // basis is batch. Against a 2000 ns iteration the limit is 40, so the basis is op.
  bool cheap = trialIterationNs > 0.0 && clockCostNs <= kOpClockShare * trialIterationNs;
  return cheap ? kBasisOp : kBasisBatch;
}

const char* BasisName(LatencyBasis basis) {
  switch (basis) {
    case kBasisOp:
      return "op";
    case kBasisScheduled:
      return "scheduled";
    case kBasisBatch:
      break;
  }
  return "batch";
}

const char* RequestName(LatencyRequest request) {
  switch (request) {
    case kLatencyOp:
      return "op";
    case kLatencyBatch:
      return "batch";
    case kLatencyAuto:
      break;
  }
  return "auto";
}

double ClockReadingCostNs() {
  // What timing each iteration adds to it: a reading, and its count in a histogram. Rounds that
  // a preemption lengthens lie above the median and do not move it.
  auto scratch = std::make_unique<LatencyHistogram>();
  ClearLatencies(scratch.get());
  std::vector<double> perReading;
  perReading.reserve(kClockRounds);
  for (int round = 0; round < kClockRounds; ++round) {
    int64_t first = MonotonicNs();
    int64_t last = first;
    for (int i = 0; i < kReadingsPerRound; ++i) {
      int64_t now = MonotonicNs();
      RecordLatency(scratch.get(), static_cast<uint64_t>(now - last), 1);
      last = now;
    }
    perReading.push_back(static_cast<double>(last - first) / kReadingsPerRound);
  }
  // nth_element places the median (index 15 of 31) without a full sort, and the odd round count
  // makes it a single middle value.
  std::nth_element(perReading.begin(), perReading.begin() + kClockRounds / 2, perReading.end());
  return perReading[kClockRounds / 2];
}

double TrialIterationNs(const RunContext& run, int64_t trialNs) {
  int64_t iterations = 0;
  int64_t start = MonotonicNs();
  int64_t now = 0;
  do {
    // A batch that returns nonzero ends the trial with -1, which gives the batch basis.
    if (RunBatch(run, &iterations) != 0) return -1.0;
    now = MonotonicNs();
  } while (now - start < trialNs);
  return iterations > 0 ? static_cast<double>(now - start) / static_cast<double>(iterations) : -1.0;
}

LatencyChoice ChooseForLaunch(const SwarmOptions& options, const RunContext& run) {
  LatencyChoice choice;
  choice.requested = options.latency;
  bool fixedRate = options.rate > 0.0;
  choice.clockCostNs = ClockReadingCostNs();
  if (!fixedRate && options.latency == kLatencyAuto) {
    choice.trialIterationNs = TrialIterationNs(run, kTrialNs);
  }
  choice.basis =
      ChooseLatencyBasis(options.latency, fixedRate, choice.clockCostNs, choice.trialIterationNs);
  return choice;
}
