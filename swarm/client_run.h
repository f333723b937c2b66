// One client's part of a run: zorbinel's batches of the test type, timed one by one, for the
// run's seconds on this process's own monotonic clock.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "swarm/latency_histogram.h"

struct ClientPlan {
  int testType;
  const char* fileName;
  int seconds;
  int batchSize;
  bool progress;
};

struct ClientTotals {
  int64_t iterations;
  int64_t elapsedNs;  // from the first batch's start to the last batch's end
  int stopped;        // 1 when an iteration ended the run (its message is written)
};

// Nanoseconds of the monotonic clock.
int64_t MonotonicNs();

// Meets the run's other clients at a barrier of runComm, then runs whole batches until the
// run's seconds have passed. Every batch goes into latencies (cleared first).
void RunClient(const ClientPlan& plan, MPI_Comm runComm, LatencyHistogram* latencies,
               ClientTotals* totals);
