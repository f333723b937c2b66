/*
 * Carries the launch's messages between ranks with waits that always end. Every wait polls MPI
 * with MPI_Test or MPI_Improbe in a loop, and KeepWaiting decides on each turn whether to poll
 * again at once, sleep a millisecond first, or give up at post.boundNs. Receives probe before they
 * take a message, so the buffer can be sized to the matched message before MPI_Imrecv fills it.
 * SetAbortCleanup stores one process-wide hook that AbortLaunch runs before MPI_Abort ends every
 * rank. The two silence aborts only build the text they pass to AbortLaunch.
 */
#include "swarm/post.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "driver/platform.h"
#include "swarm/mpi_calls.h"
#include "swarm/rank_list.h"

namespace {

// Measured from each wait's own start, not from the bound. A wait that began 0.4 ms ago still
// polls busily; one that began 1.2 ms ago sleeps kPause between polls.
constexpr int64_t kBusyNs = 1000000;  // the first millisecond of a wait polls without a pause
constexpr auto kPause = std::chrono::milliseconds(1);

// Paces the polls of one wait; false once the bound has passed.
bool KeepWaiting(const Post& post, int64_t beganNs) {
  int64_t now = MonotonicNs();
  // The bound is checked before the sleep, so a wait can overrun its bound by about one pause and
  // one more poll, but no more.
  if (now >= post.boundNs) return false;
  if (now - beganNs >= kBusyNs) std::this_thread::sleep_for(kPause);
  return true;
}

// Polls one request until it completes. On false the request is still pending, and under MPI rules
// its buffer must stay valid.
bool WaitUntilBound(const Post& post, MPI_Request* request, int64_t beganNs) {
  for (;;) {
    int done = 0;
    CheckMpi(MPI_Test(request, &done, MPI_STATUS_IGNORE), "MPI_Test");
    if (done) return true;
    if (!KeepWaiting(post, beganNs)) return false;
  }
}

// Takes in a message that a probe matched.
bool ReceiveMatched(const Post& post, MPI_Message* message, const MPI_Status& status,
                    Arrival* arrival, int64_t beganNs) {
  int count = 0;
  // The probe's status gives the message's exact size, so the buffer can be allocated to fit
  // before the receive is posted.
  CheckMpi(MPI_Get_count(&status, MPI_BYTE, &count), "MPI_Get_count");
  arrival->source = status.MPI_SOURCE;
  arrival->tag = status.MPI_TAG;
  arrival->bytes.assign(static_cast<size_t>(count), 0);
  MPI_Request request = MPI_REQUEST_NULL;
  // MPI_Imrecv takes exactly the message the probe matched, so no other receive can take it in
  // between.
  CheckMpi(MPI_Imrecv(arrival->bytes.data(), count, MPI_BYTE, message, &request), "MPI_Imrecv");
  // The receive shares the probe's start time. If the probe already used up the busy millisecond,
  // the transfer is waited for with pauses from the start.
  return WaitUntilBound(post, &request, beganNs);
}

bool ProbeOnce(const Post& post, int from, int tag, MPI_Message* message, MPI_Status* status) {
  int found = 0;
  // MPI_Improbe claims the message it matches, unlike a plain probe, which is why a matched
  // message must then be received with MPI_Imrecv.
  CheckMpi(MPI_Improbe(from, tag, post.comm, &found, message, status), "MPI_Improbe");
  return found != 0;
}

}  // namespace

void StartSend(const Post& post, int to, int tag, const std::vector<char>& bytes,
               MPI_Request* request) {
  // MPI counts are int, so the vector's size is cast to int.
  CheckMpi(MPI_Isend(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, post.comm,
                     request),
           "MPI_Isend");
}

bool SendUntilBound(const Post& post, int to, int tag, const std::vector<char>& bytes) {
  MPI_Request request = MPI_REQUEST_NULL;
  StartSend(post, to, tag, bytes, &request);
  // Completed by WaitUntilBound's polls, which the analyzer does not count as a wait.
  return WaitUntilBound(post, &request, MonotonicNs());  // NOLINT(clang-analyzer-optin.mpi.*)
}

bool CompleteUntilBound(const Post& post, std::vector<MPI_Request>* requests) {
  // All the requests share one start time, so the busy millisecond is spent once for the whole set
  // rather than once per request. The first request that misses the bound ends the loop, and it
  // and every request after it stay pending.
  int64_t began = MonotonicNs();
  for (MPI_Request& request : *requests) {
    if (!WaitUntilBound(post, &request, began)) return false;
  }
  return true;
}

bool ReceiveUntilBound(const Post& post, int from, int tag, Arrival* arrival) {
  int64_t began = MonotonicNs();
  MPI_Message message = MPI_MESSAGE_NULL;
  MPI_Status status;
  // The loop probes again on each turn instead of posting a receive, so nothing is allocated until
  // the size is known.
  while (!ProbeOnce(post, from, tag, &message, &status)) {
    if (!KeepWaiting(post, began)) return false;
  }
  return ReceiveMatched(post, &message, status, arrival, began);
}

bool ReceiveIfCome(const Post& post, int from, int tag, Arrival* arrival) {
  MPI_Message message = MPI_MESSAGE_NULL;
  MPI_Status status;
  // Returns at once if nothing has come. Once a message is matched, though, its transfer is waited
  // for up to the bound, because a claimed message must be taken.
  if (!ProbeOnce(post, from, tag, &message, &status)) return false;
  return ReceiveMatched(post, &message, status, arrival, MonotonicNs());
}

namespace {

// Read only by AbortLaunch. A later SetAbortCleanup call replaces the earlier hook.
void (*abortCleanup)(void* context) = nullptr;
void* abortCleanupContext = nullptr;

}  // namespace

void SetAbortCleanup(void (*cleanup)(void* context), void* context) {
  abortCleanup = cleanup;
  abortCleanupContext = context;
}

void AbortLaunch(const std::string& text) {
  // Standard output is flushed first, so what it holds appears ahead of the abort message.
  fflush(stdout);
  fprintf(stderr, "zorbinel-swarm: %s\n", text.c_str());
  fflush(stderr);
  // The clean-up must run before MPI_Abort, because that call ends the process.
  if (abortCleanup != nullptr) abortCleanup(abortCleanupContext);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::_Exit(1);  // MPI_Abort does not return; should it, the launch still ends here
}

void AbortForSilence(const Post& post, const std::string& what, const std::vector<int>& silent,
                     const std::vector<std::string>& hosts) {
  // With a timeout of 120, what "figures", silent {1, 3} and hosts a, b by rank, the text reads
  // "the launch has passed its timeout of 120 s: still no figures from ranks 1 on a; 3 on b;
  // aborting".
  AbortLaunch("the launch has passed its timeout of " + std::to_string(post.timeoutSeconds) +
              " s: still no " + what + " from " + DescribeRanks(silent, hosts) + "; aborting");
}

void AbortForRootSilence(const Post& post) {
  AbortLaunch("rank " + std::to_string(post.rank) + " on " + post.host +
              ": the launch has passed its timeout of " + std::to_string(post.timeoutSeconds) +
              " s with no word from rank 0 on " + post.rootHost + "; aborting");
}
