#include "swarm/mpi_calls.h"

#include <cstdio>

namespace {

// The exit status a launch aborted over a failed MPI call ends with.
constexpr int kMpiFailedStatus = 1;

}  // namespace

void ReturnMpiErrors(MPI_Comm comm) {
  CheckMpi(MPI_Comm_set_errhandler(comm, MPI_ERRORS_RETURN), "MPI_Comm_set_errhandler");
}

void CheckMpi(int result, const char* call) {
  if (result == MPI_SUCCESS) return;
  char text[MPI_MAX_ERROR_STRING] = {};
  int length = 0;
  if (MPI_Error_string(result, text, &length) != MPI_SUCCESS)
    snprintf(text, sizeof text, "error %d", result);
  fflush(stdout);
  fprintf(stderr, "zorbinel-swarm: %s failed: %s\n", call, text);
  fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, kMpiFailedStatus);
}
