// The stop signals (interrupt, termination, hang-up) held while standard output holds text not
// yet handed on. One file per platform fills this (stop_signals_posix.cpp,
// stop_signals_windows.cpp); console_output.cpp is its one user.
#pragma once

// From now on a stop signal waits until ReleaseStopSignals, instead of ending the process at
// once as it otherwise does (with the signal's own status). Signals the caller ignores stay
// ignored. Returns whether they were held already. Cheap enough for every line of a trace:
// no system call after the first.
bool HoldStopSignals();

// Stop signals act at once again; one that arrived while they were held ends the process now,
// as it would have then.
void ReleaseStopSignals();
