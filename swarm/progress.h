// The once-a-second aggregate rate of --progress. Each client reports its rate over the last
// second through a non-blocking reduction started between batches, so no client ever waits
// for another; rank 0 of the run prints each sum on standard error as it arrives.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

struct ProgressReports {
  MPI_Comm comm = MPI_COMM_NULL;
  int rank = 0;
  int clients = 0;
  int seconds = 0;  // one report per second of the run, the last one at its end
  int64_t startNs = 0;
  int64_t lastNs = 0;
  int64_t lastCount = 0;
  int posted = 0;
  int printed = 0;
  int64_t nextTestNs = 0;  // the earliest time to ask MPI again about the oldest report
  std::vector<double> sent;
  std::vector<double> summed;
  std::vector<MPI_Request> requests;
};

// Everything a run's reports need is allocated here, before the run.
void StartProgress(ProgressReports* progress, MPI_Comm comm, int seconds, int64_t startNs);

// After each batch: reports every second that has passed, and prints the sums that arrived.
void ProgressAfterBatch(ProgressReports* progress, int64_t nowNs, int64_t count);

// At the end of the run: reports the seconds still owed (the last with what this client did
// since its previous report), then waits for and prints the rest.
void FinishProgress(ProgressReports* progress, int64_t nowNs, int64_t count);
