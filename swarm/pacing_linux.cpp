#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "driver/platform.h"
#include "swarm/pacing.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;

// The driver's MonotonicNs reads CLOCK_MONOTONIC: the sleep is on the same clock.
void SleepUntil(int64_t momentNs) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(momentNs / kSecondNs);
  until.tv_nsec = static_cast<long>(momentNs % kSecondNs);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

void PrepareToPace() {
  // The default slack lets a sleep end up to 50 us late; the spin would have to cover it.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int64_t WaitUntilNs(int64_t dueNs) {
  int64_t now = MonotonicNs();
  if (dueNs - now > kPacingSpinNs) SleepUntil(dueNs - kPacingSpinNs);
  while ((now = MonotonicNs()) < dueNs) {
  }
  return now;
}
