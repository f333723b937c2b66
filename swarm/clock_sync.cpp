/*
 * Asks each rank other than 0, one after another, for several clock readings, each bracketed by
 * two readings of rank 0's own clock, and reduces them to one offset per rank; rank 0's entry
 * stays at its zero default.
 */
#include "swarm/clock_sync.h"

#include <algorithm>

#include "driver/platform.h"
#include "swarm/messages.h"

namespace {

// The first reading often finds the rank asleep between polls; the rest come back at once.
constexpr int kClockRounds = 8;

ClockSample SampleOf(const Post& post, int rank, const std::vector<std::string>& hosts) {
  ClockSample sample{};
  Command ask;
  ask.kind = kCommandClock;
  // Read before the ask goes out, so the peer's reading falls between this and receivedNs.
  sample.sentNs = MonotonicNs();
  Arrival arrival;
  ClockReading reading;
  if (!SendUntilBound(post, rank, kTagCommand, Encode(ask)) ||
      !ReceiveUntilBound(post, rank, kTagClock, &arrival) || !Decode(arrival.bytes, &reading)) {
    AbortForSilence(post, "clock reading", {rank}, hosts);
  }
  sample.receivedNs = MonotonicNs();
  sample.peerNs = reading.ns;
  return sample;
}

}  // namespace

std::vector<ClockOffset> MeasureClocks(const Post& post, const std::vector<std::string>& hosts) {
  std::vector<ClockOffset> clocks(static_cast<size_t>(post.size));
  for (int rank = 1; rank < post.size; ++rank) {
    std::vector<ClockSample> samples;
    samples.reserve(kClockRounds);
    for (int round = 0; round < kClockRounds; ++round) {
      samples.push_back(SampleOf(post, rank, hosts));
    }
    clocks[static_cast<size_t>(rank)] = BestOffset(samples);
  }
  return clocks;
}

// The error is half a round trip rounded up, so twice it is the round trip or one nanosecond more
// when that was odd.
int64_t LongestRoundTripNs(const std::vector<ClockOffset>& clocks) {
  int64_t longest = 0;
  for (const ClockOffset& clock : clocks) longest = std::max(longest, 2 * clock.errorNs);
  return longest;
}
