// Every client's set-up before the first run, and the launch's collective agreement on it: no
// client starts while another could not set up, and nobody waits for a client that failed.
#pragma once

#include <mpi.h>

#include <string>
#include <vector>

#include "driver/run.h"

// Collective over comm. Each rank sets up its run as the test type's row says (binds the
// engine when the type needs one, opens the file when the type opens it before the run, or
// else tries one iteration, the first that touches the file) with its messages collected;
// rank 0 writes each distinct text once with the ranks that wrote it. Returns on every rank
// how many clients failed.
int SetUpClients(MPI_Comm comm, const std::vector<std::string>& hosts, RunContext* run);

// Rank 0 only: the closing line when some clients stopped a run or could not set it up.
void ReportFailedClients(const char* what, const std::vector<int>& ranks, int clients,
                         const std::vector<std::string>& hosts);
