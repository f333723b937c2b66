/*
 * Estimates another rank's clock offset from the sample with the shortest non-negative round trip.
 */
#include "swarm/clock_offset.h"

ClockOffset BestOffset(const std::vector<ClockSample>& samples) {
  ClockOffset best;
  int64_t shortest = -1;
  for (const ClockSample& sample : samples) {
    int64_t roundTrip = sample.receivedNs - sample.sentNs;
    if (roundTrip < 0 || (shortest >= 0 && roundTrip >= shortest)) continue;
    shortest = roundTrip;
    // For example sent 100, received 140, peer 500: offset 500 - 120 = 380, error 20.
    best.offsetNs = sample.peerNs - (sample.sentNs + roundTrip / 2);
    best.errorNs = (roundTrip + 1) / 2;
  }
  return best;
}
