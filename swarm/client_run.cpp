#include "swarm/client_run.h"

#include <cstdio>

#include "driver/platform.h"
#include "swarm/mpi_calls.h"
#include "swarm/progress.h"

void RunClient(const RunContext& run, bool progress, MPI_Comm runComm, LatencyHistogram* latencies,
               ClientTotals* totals) {
  ClearLatencies(latencies);
  ProgressReports reports;
  int64_t limitNs = static_cast<int64_t>(run.runTime) * 1000000000;
  int64_t count = 0;
  int stopped = 0;

  // Allocated before the barrier, so that the run itself allocates nothing.
  if (progress) StartProgress(&reports, runComm, run.runTime, 0);
  CheckMpi(MPI_Barrier(runComm), "MPI_Barrier");
  // The clock is read once per batch: the end of one batch is the start of the next.
  int64_t start = MonotonicNs();
  reports.startNs = start;
  reports.lastNs = start;
  int64_t previous = start;
  int64_t now = 0;
  for (;;) {
    stopped = RunBatch(run, &count) != 0 ? 1 : 0;
    now = MonotonicNs();
    if (stopped) break;
    RecordBatch(latencies, static_cast<uint64_t>(now - previous), run.batchSize);
    previous = now;
    if (progress) ProgressAfterBatch(&reports, now, count);
    if (now - start >= limitNs) break;
  }
  fflush(stderr);
  if (progress) FinishProgress(&reports, now, count);
  totals->iterations = count;
  totals->elapsedNs = now - start;
  totals->stopped = stopped;
}
