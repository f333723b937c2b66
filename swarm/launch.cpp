#include "swarm/launch.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "swarm/coordinator.h"
#include "swarm/follower.h"
#include "swarm/mpi_calls.h"
#include "swarm/post.h"
#include "swarm/setup.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
// How much longer than rank 0 the other ranks wait for it: when rank 0 can still speak, it is
// the one that says what went wrong.
constexpr int64_t kFollowerGraceNs = 5 * kSecondNs;

// Every rank's processor name, on rank 0 (empty elsewhere).
std::vector<std::string> GatherHosts(MPI_Comm comm, const std::string& mine) {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  snprintf(name, sizeof name, "%s", mine.c_str());
  int size = SizeOf(comm);
  bool root = RankIn(comm) == 0;
  std::vector<char> all(root ? static_cast<size_t>(size) * MPI_MAX_PROCESSOR_NAME : 0);
  CheckMpi(MPI_Gather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, all.data(), MPI_MAX_PROCESSOR_NAME,
                      MPI_CHAR, 0, comm),
           "MPI_Gather");
  std::vector<std::string> hosts;
  for (int rank = 0; root && rank < size; ++rank) {
    const char* host = all.data() + static_cast<size_t>(rank) * MPI_MAX_PROCESSOR_NAME;
    hosts.emplace_back(host, strnlen(host, MPI_MAX_PROCESSOR_NAME));
  }
  return hosts;
}

std::string RootHost(MPI_Comm comm, const std::string& mine) {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  snprintf(name, sizeof name, "%s", mine.c_str());
  CheckMpi(MPI_Bcast(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, 0, comm), "MPI_Bcast");
  return std::string(name, strnlen(name, MPI_MAX_PROCESSOR_NAME));
}

}  // namespace

std::string ProcessorName() {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  CheckMpi(MPI_Get_processor_name(name, &length), "MPI_Get_processor_name");
  return std::string(name, strnlen(name, MPI_MAX_PROCESSOR_NAME));
}

int RunSwarm(MPI_Comm comm, const SwarmOptions& options, RunContext* run) {
  // The launch's own communicator and the names of its hosts, while every rank is known to be
  // there (all of them have just agreed on the plan); from here on, every wait is bounded.
  Post post;
  CheckMpi(MPI_Comm_dup(comm, &post.comm), "MPI_Comm_dup");
  ReturnMpiErrors(post.comm);
  post.rank = RankIn(post.comm);
  post.size = SizeOf(post.comm);
  post.host = ProcessorName();
  std::vector<std::string> hosts = GatherHosts(post.comm, post.host);
  post.rootHost = RootHost(post.comm, post.host);
  post.timeoutSeconds = TimeoutSeconds(options, post.size);
  post.boundNs = MonotonicNs() + static_cast<int64_t>(post.timeoutSeconds) * kSecondNs +
                 (post.rank == 0 ? 0 : kFollowerGraceNs);

  int status = 0;
  if (post.rank == 0) {
    status = Coordinate(post, options, run, hosts);
  } else {
    SendSetUp(post, SetUpClient(run));
    status = Follow(post, options, *run);
  }
  CheckMpi(MPI_Comm_free(&post.comm), "MPI_Comm_free");
  return status;
}
