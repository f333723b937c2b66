/*
 * Produces arrival times from a seeded SplitMix64 generator, with one stream per client rank. The
 * schedule is either evenly spaced or has exponential gaps.
 */
#include "swarm/arrival_schedule.h"

#include <cmath>

namespace {

constexpr double kSecondNs = 1e9;

// SplitMix64: small, fast and the same on every platform, which the standard library's
// distributions are not.
uint64_t NextRandom(uint64_t* state) {
  uint64_t z = (*state += uint64_t{0x9e3779b97f4a7c15});
  z = (z ^ (z >> 30)) * uint64_t{0xbf58476d1ce4e5b9};
  z = (z ^ (z >> 27)) * uint64_t{0x94d049bb133111eb};
  return z ^ (z >> 31);
}

// Uniform in (0, 1]: the exponential's logarithm never sees 0.
double UniformAboveZero(uint64_t* state) {
  // The top 53 bits plus one run from 1 to 2^53. Scaled by 2^-53, that gives the range (0, 1].
  return static_cast<double>((NextRandom(state) >> 11) + 1) * 0x1.0p-53;
}

}  // namespace

ArrivalSchedule StartSchedule(int64_t startNs, double perSecond, bool poisson, uint64_t seed,
                              int stream) {
  ArrivalSchedule schedule;
  schedule.startNs = startNs;
  schedule.meanGapNs = kSecondNs / perSecond;
  schedule.poisson = poisson;
  // The stream number is mixed into the seed so that each rank draws different gaps from the same
  // seed.
  uint64_t mixed = seed ^ (static_cast<uint64_t>(stream) * uint64_t{0xd1b54a32d192ed03});
  schedule.state = NextRandom(&mixed);
  return schedule;
}

int64_t NextArrivalNs(ArrivalSchedule* schedule) {
  int64_t index = schedule->index++;
  if (!schedule->poisson) {
    // For example, at 1000 per second the gap is 1e6 ns, so arrival k is start + k × 1e6, rounded.
    return schedule->startNs + std::llround(static_cast<double>(index) * schedule->meanGapNs);
  }
  // An exponential gap is minus the log of a uniform draw, times the mean gap.
  schedule->elapsedNs += -std::log(UniformAboveZero(&schedule->state)) * schedule->meanGapNs;
  return schedule->startNs + std::llround(schedule->elapsedNs);
}
