#include "swarm/client_run.h"

#include <chrono>
#include <cstdio>

#include "driver/timed_run.h"
#include "swarm/progress.h"

int64_t MonotonicNs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void RunClient(const ClientPlan& plan, MPI_Comm runComm, LatencyHistogram* latencies,
               ClientTotals* totals) {
  ClearLatencies(latencies);
  ProgressReports progress;
  int64_t limitNs = static_cast<int64_t>(plan.seconds) * 1000000000;
  int64_t count = 0;
  int stopped = 0;

  // Allocated before the barrier, so that the run itself allocates nothing.
  if (plan.progress) StartProgress(&progress, runComm, plan.seconds, 0);
  MPI_Barrier(runComm);
  // The clock is read once per batch: the end of one batch is the start of the next.
  int64_t start = MonotonicNs();
  progress.startNs = start;
  progress.lastNs = start;
  int64_t previous = start;
  int64_t now = 0;
  for (;;) {
    stopped = RunBatch(plan.testType, plan.fileName, plan.batchSize, &count) != 0 ? 1 : 0;
    now = MonotonicNs();
    if (stopped) break;
    RecordBatch(latencies, static_cast<uint64_t>(now - previous), plan.batchSize);
    previous = now;
    if (plan.progress) ProgressAfterBatch(&progress, now, count);
    if (now - start >= limitNs) break;
  }
  fflush(stderr);
  if (plan.progress) FinishProgress(&progress, now, count);
  totals->iterations = count;
  totals->elapsedNs = now - start;
  totals->stopped = stopped;
}
