/*
 * Checked wrappers over MPI calls: a failure is named on standard error, and CheckMpi then aborts
 * every rank of MPI_COMM_WORLD.
 */
#include "swarm/mpi_calls.h"

#include <cstdio>

void ReturnMpiErrors(MPI_Comm comm) {
  CheckMpi(MPI_Comm_set_errhandler(comm, MPI_ERRORS_RETURN), "MPI_Comm_set_errhandler");
}

bool MpiSucceeded(int result, const char* call) {
  if (result == MPI_SUCCESS) return true;
  char text[MPI_MAX_ERROR_STRING] = {};
  int length = 0;
  // When MPI cannot describe the code either, the bare number is shown.
  if (MPI_Error_string(result, text, &length) != MPI_SUCCESS) {
    snprintf(text, sizeof text, "error %d", result);
  }
  // Standard output is flushed first, so the message follows whatever was already printed.
  fflush(stdout);
  fprintf(stderr, "zorbinel-swarm: %s failed: %s\n", call, text);
  fflush(stderr);
  return false;
}

void CheckMpi(int result, const char* call) {
  if (!MpiSucceeded(result, call)) MPI_Abort(MPI_COMM_WORLD, kMpiFailedStatus);
}

int RankIn(MPI_Comm comm) {
  int rank = 0;
  CheckMpi(MPI_Comm_rank(comm, &rank), "MPI_Comm_rank");
  return rank;
}

int SizeOf(MPI_Comm comm) {
  int size = 0;
  CheckMpi(MPI_Comm_size(comm, &size), "MPI_Comm_size");
  return size;
}
