// What rank 0 does in a launch: it checks that the results can be written, takes in every
// rank's set-up and reports it, matches the clocks, makes every run of the plan and reports
// each (table, log, JSON), and ends the launch with one exit status for every rank.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"
#include "swarm/options.h"
#include "swarm/post.h"

// Returns the launch's exit status, after telling it to every other rank.
int Coordinate(const Post& post, const SwarmOptions& options, RunContext* run,
               const std::vector<std::string>& hosts);
