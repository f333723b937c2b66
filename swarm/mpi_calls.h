// Every MPI call of the swarm is checked: the communicators it uses return errors instead of
// ending the process, and a failed call is named and the launch aborted.
#pragma once

#include <mpi.h>

// The exit status of a launch that a failed MPI call ended.
constexpr int kMpiFailedStatus = 1;

// Has MPI return the errors of calls on comm to the caller, instead of its default, which
// may end the process without a word.
void ReturnMpiErrors(MPI_Comm comm);

// A call's result: true on success; on failure, writes "zorbinel-swarm: CALL failed: MPI's
// text" to standard error and returns false. For MPI_Init and MPI_Finalize: no launch can be
// aborted before the one or after the other.
bool MpiSucceeded(int result, const char* call);

// A call's result: on failure, says so as MpiSucceeded does and aborts every rank of the
// launch. Returns only on success.
void CheckMpi(int result, const char* call);

// This process's rank in comm, and the number of ranks in it.
int RankIn(MPI_Comm comm);
int SizeOf(MPI_Comm comm);
