// A launch over a communicator: every rank takes part; rank 0 coordinates and the others follow
// its commands (coordinator.h, follower.h). The launch talks on a communicator of its own, made
// once before anything is run, with messages between rank 0 and each rank only: no collective
// runs once the launch has started, so no rank can wait on one for a rank that is stopped or
// cut off, and rank 0 always knows which ranks it has not heard from.
#pragma once

#include <mpi.h>

#include <string>

#include "driver/run.h"
#include "swarm/options.h"

// This rank's host, as MPI names it: what the reports and --file-per-client's %h say.
std::string ProcessorName();

// Collective over comm. Returns the launch's exit status, the same on every rank.
int RunSwarm(MPI_Comm comm, const SwarmOptions& options, RunContext* run);
