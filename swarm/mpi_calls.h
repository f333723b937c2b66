// Every MPI call of the swarm is checked: the communicators it uses return errors instead of
// ending the process, and a failed call is named and the launch aborted.
#pragma once

#include <mpi.h>

// Has MPI return the errors of calls on comm to the caller, instead of its default, which
// may end the process without a word.
void ReturnMpiErrors(MPI_Comm comm);

// A call's result: on failure, writes "zorbinel-swarm: CALL failed: MPI's text" to standard
// error and aborts every rank of the launch. Returns only on success.
void CheckMpi(int result, const char* call);
