// What every rank but 0 does once it has handed in its set-up: it answers rank 0's commands
// (a clock reading, a run, the end) until the end, and waits for each no longer than its bound,
// which lies a few seconds past rank 0's so that rank 0 speaks first when it can.
#pragma once

#include "driver/run.h"
#include "swarm/options.h"
#include "swarm/post.h"

// Returns the launch's exit status as rank 0 sends it. Aborts the launch when rank 0 is silent
// past the bound.
int Follow(const Post& post, const SwarmOptions& options, const RunContext& run);
