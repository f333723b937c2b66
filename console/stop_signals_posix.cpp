#include <signal.h>

#include <atomic>

#include "console/stop_signals.h"

namespace {

// 0: a stop signal ends the process at once; 1: held; -N: held, and signal N has arrived.
std::atomic<int> State{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool Installed = false;

void EndBySignal(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Async-signal-safe: an atomic exchange, signal and raise. On any thread: an MPI program has
// several.
void OnStopSignal(int signalNumber) {
  int held = 1;
  if (State.compare_exchange_strong(held, -signalNumber) || held < 0) return;
  EndBySignal(signalNumber);
}

// Only signals at their default action: one the caller ignores (nohup, a background job of a
// script) stays ignored, and one that a library handles stays with it.
void Install() {
  Installed = true;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;  // a write interrupted while held goes on
  sigfillset(&action.sa_mask);
  for (int signalNumber : kStopSignals) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) {
      sigaction(signalNumber, &action, nullptr);
    }
  }
}

}  // namespace

bool HoldStopSignals() {
  if (!Installed) Install();
  int released = 0;
  return !State.compare_exchange_strong(released, 1);
}

void ReleaseStopSignals() {
  int previous = State.exchange(0);
  if (previous < 0) EndBySignal(-previous);
}
