// Waiting for a fixed-rate run's next scheduled start, the swarm's one use of the system's
// timers. A long wait sleeps on the monotonic clock until an absolute time, so that the sleep
// does not drift however late it began; the last stretch reads the clock in a loop, since a
// wake-up comes tens of microseconds late. That spin costs processor time: at most
// kPacingSpinNs per iteration when the waits are long, all of it when they are shorter.
#pragma once

#include <cstdint>

constexpr int64_t kPacingSpinNs = 50000;

// Asks the system to wake this process's sleeps as close to their time as it can.
void PrepareToPace();

// Returns the first clock reading (MonotonicNs) at or after dueNs.
int64_t WaitUntilNs(int64_t dueNs);
