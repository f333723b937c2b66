// One run as rank 0 makes it: it sets the common window a little ahead (far enough for its
// command to reach every client first), sends each client the window on the client's own
// clock, runs its own part, and collects every client's figures and progress notes, waiting
// no longer than its bound.
#pragma once

#include <vector>

#include "driver/run.h"
#include "swarm/hlog_writer.h"
#include "swarm/launch_record.h"
#include "swarm/options.h"
#include "swarm/post.h"

// The figures of one run of the given clients (ascending ranks, rank 0 among them), with its
// merged intervals when options ask for intervals. hlog null, or the interval log to open at the
// run's start and write this run's intervals into (the caller commits it). Aborts the launch at
// the bound, naming the clients whose figures have not come.
void RunCoordinated(const Post& post, const SwarmOptions& options, const RunContext& run,
                    const LaunchRecord& record, const std::vector<int>& clients, HlogWriter* hlog,
                    RunFigures* figures);
