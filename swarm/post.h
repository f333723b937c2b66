// The launch's messages between rank 0 and the other ranks, on a communicator of their own.
// No wait here is unbounded: each polls MPI without blocking, first busily for a moment (an
// answer that is on its way comes at once), then sleeping a millisecond between polls (a rank
// that waits takes no processor time from the clients), and gives up at the rank's bound.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

struct Post {
  MPI_Comm comm = MPI_COMM_NULL;
  int rank = 0;
  int size = 0;
  int64_t boundNs = 0;     // this rank's bound, on its own monotonic clock
  int timeoutSeconds = 0;  // for the message that names the bound
  std::string host;        // this rank's processor name
  std::string rootHost;    // rank 0's
};

struct Arrival {
  int source = 0;
  int tag = 0;
  std::vector<char> bytes;
};

// Sends bytes to rank `to`. False when the send has not completed by the bound.
bool SendUntilBound(const Post& post, int to, int tag, const std::vector<char>& bytes);

// Starts sending bytes to rank `to`; the bytes must stay until the send completes.
void StartSend(const Post& post, int to, int tag, const std::vector<char>& bytes,
               MPI_Request* request);

// Completes started sends. False when some have not completed by the bound.
bool CompleteUntilBound(const Post& post, std::vector<MPI_Request>* requests);

// Receives the next message from `from` with `tag` (MPI_ANY_SOURCE and MPI_ANY_TAG allowed).
// False when none has come by the bound.
bool ReceiveUntilBound(const Post& post, int from, int tag, Arrival* arrival);

// Receives a message from `from` with `tag` when one has come; false at once otherwise.
bool ReceiveIfCome(const Post& post, int from, int tag, Arrival* arrival);

// Rank 0 at its bound: names what has not come ("figures of the run of 4 clients") and the
// ranks it has not come from, and aborts the launch.
[[noreturn]] void AbortForSilence(const Post& post, const std::string& what,
                                  const std::vector<int>& silent,
                                  const std::vector<std::string>& hosts);

// Any other rank at its bound, waiting for rank 0: says so and aborts the launch.
[[noreturn]] void AbortForRootSilence(const Post& post);

// Writes "zorbinel-swarm: " and the text to standard error (after what standard output holds),
// runs this process's abort clean-up, and aborts every rank of the launch with exit status 1.
// Does not return.
[[noreturn]] void AbortLaunch(const std::string& text);

// What AbortLaunch does first in this process (removing a half-written file); null for nothing.
void SetAbortCleanup(void (*cleanup)(void* context), void* context);
