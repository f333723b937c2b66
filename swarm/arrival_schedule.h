// When each iteration of a fixed-rate run is due: a schedule fixed in advance, never moved by
// how long iterations take, so that a stall delays the iterations due during it instead of
// erasing them. Evenly spaced, or with exponential gaps (a Poisson process) drawn from a
// generator seeded with the launch's seed and the client's rank: the same seed gives every
// client the same starts again.
#pragma once

#include <cstdint>

struct ArrivalSchedule {
  int64_t startNs = 0;
  double meanGapNs = 0.0;
  bool poisson = false;
  uint64_t state = 0;      // the generator's, for Poisson gaps
  int64_t index = 0;       // arrivals handed out
  double elapsedNs = 0.0;  // Poisson: the sum of the gaps so far
};

// A schedule of `perSecond` arrivals per second from startNs; `stream` tells the clients' streams
// apart (their rank).
ArrivalSchedule StartSchedule(int64_t startNs, double perSecond, bool poisson, uint64_t seed,
                              int stream);

// The next arrival, on the clock startNs is on. Even: start + k x gap, rounded, so that no
// rounding builds up; Poisson: the first arrival one gap after the start.
int64_t NextArrivalNs(ArrivalSchedule* schedule);
