#include "console/stop_signals.h"

// Windows delivers Ctrl+C on a thread of its own and has no hang-up signal: nothing is held
// there, and standard output is still handed on at the same points.
bool HoldStopSignals() {
  return false;
}

void ReleaseStopSignals() {}
