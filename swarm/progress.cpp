#include "swarm/progress.h"

#include <cstdio>

#include "driver/rate.h"
#include "swarm/mpi_calls.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kTestIntervalNs = 1000000;

void Post(ProgressReports* progress, int64_t nowNs, int64_t count) {
  auto index = static_cast<size_t>(progress->posted);
  progress->sent[index] = RateFromNs(count - progress->lastCount, nowNs - progress->lastNs);
  progress->lastNs = nowNs;
  progress->lastCount = count;
  CheckMpi(MPI_Ireduce(&progress->sent[index], &progress->summed[index], 1, MPI_DOUBLE, MPI_SUM, 0,
                       progress->comm, &progress->requests[index]),
           "MPI_Ireduce");
  ++progress->posted;
}

void PrintReport(const ProgressReports& progress, int index) {
  if (progress.rank != 0) return;
  fprintf(stderr, "progress: %d client%s, second %d: %.3f iterations/s\n", progress.clients,
          progress.clients == 1 ? "" : "s", index + 1, progress.summed[static_cast<size_t>(index)]);
}

// Prints, in order, the reports whose sums have arrived; drives the reductions on every rank.
void TestArrived(ProgressReports* progress) {
  while (progress->printed < progress->posted) {
    int done = 0;
    CheckMpi(MPI_Test(&progress->requests[static_cast<size_t>(progress->printed)], &done,
                      MPI_STATUS_IGNORE),
             "MPI_Test");
    if (!done) return;
    PrintReport(*progress, progress->printed);
    ++progress->printed;
  }
}

}  // namespace

void StartProgress(ProgressReports* progress, MPI_Comm comm, int seconds, int64_t startNs) {
  progress->comm = comm;
  CheckMpi(MPI_Comm_rank(comm, &progress->rank), "MPI_Comm_rank");
  CheckMpi(MPI_Comm_size(comm, &progress->clients), "MPI_Comm_size");
  progress->seconds = seconds;
  progress->startNs = startNs;
  progress->lastNs = startNs;
  progress->lastCount = 0;
  progress->posted = 0;
  progress->printed = 0;
  progress->nextTestNs = 0;
  auto reports = static_cast<size_t>(seconds);
  progress->sent.assign(reports, 0.0);
  progress->summed.assign(reports, 0.0);
  progress->requests.assign(reports, MPI_REQUEST_NULL);
}

void ProgressAfterBatch(ProgressReports* progress, int64_t nowNs, int64_t count) {
  // The last second is reported by FinishProgress, when the run has ended.
  while (progress->posted < progress->seconds - 1 &&
         nowNs - progress->startNs >= (progress->posted + 1) * kSecondNs) {
    Post(progress, nowNs, count);
  }
  // While a report is under way, MPI is asked about it at most once a millisecond: each
  // question costs a pass of MPI's progress engine, which short batches would feel.
  if (progress->printed < progress->posted && nowNs >= progress->nextTestNs) {
    TestArrived(progress);
    progress->nextTestNs = nowNs + kTestIntervalNs;
  }
}

void FinishProgress(ProgressReports* progress, int64_t nowNs, int64_t count) {
  while (progress->posted < progress->seconds) Post(progress, nowNs, count);
  // A run stopped early owes reports for seconds that never came: they are completed, so the
  // clients stay in step, but not printed.
  int64_t secondsBegun = (nowNs - progress->startNs + kSecondNs - 1) / kSecondNs;
  for (; progress->printed < progress->posted; ++progress->printed) {
    CheckMpi(
        MPI_Wait(&progress->requests[static_cast<size_t>(progress->printed)], MPI_STATUS_IGNORE),
        "MPI_Wait");
    if (progress->printed < secondsBegun) PrintReport(*progress, progress->printed);
  }
  fflush(stderr);
}
