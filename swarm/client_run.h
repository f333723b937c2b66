// One client's part of a run: zorbinel's batches of the test type, timed one by one, for the
// run's seconds on the driver's monotonic clock.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "driver/run.h"
#include "swarm/latency_histogram.h"

struct ClientTotals {
  int64_t iterations;
  int64_t elapsedNs;  // from the first batch's start to the last batch's end
  int stopped;        // 1 when an iteration ended the run (its message is written)
};

// Meets the run's other clients at a barrier of runComm, then runs whole batches of the
// prepared run until its run time has passed. Every batch goes into latencies (cleared
// first); with progress, the once-a-second aggregate rate is reported over runComm.
void RunClient(const RunContext& run, bool progress, MPI_Comm runComm, LatencyHistogram* latencies,
               ClientTotals* totals);
