// The once-a-second aggregate rate of --progress. Second k of a run is the same slice of time
// for every client: from k to k + 1 seconds after the common start, each on its own clock.
// After the first batch that ends past a second, each client sends rank 0 its rate over its
// part of that second and goes on at once: no client ever waits for another. Rank 0 adds them
// up (between its own batches, at most once a millisecond) and prints each second on standard
// error as soon as every client's share has come.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "swarm/messages.h"
#include "swarm/post.h"

// Rank 0's sums, second by second.
struct ProgressTally {
  int clients = 0;
  std::vector<double> sums;
  std::vector<int> counts;
  std::vector<char> active;  // some client ran during that second
  int printed = 0;
};

struct ProgressReports {
  const Post* post = nullptr;
  ProgressTally* tally = nullptr;  // rank 0 only
  int seconds = 0;
  int64_t startNs = 0;
  int64_t lastNs = 0;
  int64_t lastCount = 0;
  int posted = 0;
  int64_t nextPollNs = 0;  // rank 0: the earliest time to ask MPI again for notes
  std::vector<std::vector<char>> sent;
  std::vector<MPI_Request> requests;
};

// Rank 0, before a run: an empty tally for its clients and seconds.
void StartTally(ProgressTally* tally, int clients, int seconds);

// Rank 0: adds one client's note, then prints every second now complete, in order.
void TallyNote(ProgressTally* tally, const ProgressNote& note);

// Everything a run's reports need is allocated here, before the run. tally is null except on
// rank 0.
void StartProgress(ProgressReports* progress, const Post* post, ProgressTally* tally, int seconds,
                   int64_t startNs);

// After each batch: reports every second that has passed; rank 0 also takes in notes.
void ProgressAfterBatch(ProgressReports* progress, int64_t nowNs, int64_t count);

// ProgressAfterBatch as a client window's observer (swarm/client_window.h).
void ObserveProgress(void* progress, int64_t nowNs, int64_t count);

// At the end of the client's run: reports the seconds still owed (the last with what it did
// since its previous report; a second it never ran in as inactive). On other ranks than 0,
// waits until the notes are sent; false when that did not happen by the bound.
bool FinishProgress(ProgressReports* progress, int64_t endNs, int64_t count);

// Rank 0, once every client's figures are in: prints the seconds not yet printed.
void FinishTally(ProgressTally* tally);
