// How far another rank's monotonic clock lies from rank 0's. Clocks of different hosts are not
// synchronised and their origins differ, so rank 0 asks each rank for a reading a few times: a
// reading taken between rank 0's send and receipt lies, on rank 0's clock, within that round
// trip, so the middle of the shortest round trip is the best estimate and half of it bounds
// the error.
#pragma once

#include <cstdint>
#include <vector>

struct ClockSample {
  int64_t sentNs;      // rank 0's clock when it asked
  int64_t peerNs;      // the other rank's reading
  int64_t receivedNs;  // rank 0's clock when the answer came
};

struct ClockOffset {
  int64_t offsetNs = 0;  // the other rank's clock minus rank 0's
  int64_t errorNs = 0;   // the estimate is right to within this many nanoseconds
};

// From the sample with the shortest round trip; zero offset and error with no samples.
ClockOffset BestOffset(const std::vector<ClockSample>& samples);
