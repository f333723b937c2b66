// Every client's set-up before the first run, and the launch's collective agreement on it: no
// client starts while another could not set up, and nobody waits for a client that failed.
#pragma once

#include <string>
#include <vector>

#include "swarm/options.h"

// Collective. Each rank prepares zorbinel's run of the test type (for types 2 to 9 the engine
// opens the file; for the others one iteration tries the file) with its messages held back;
// rank 0 writes each distinct text once with the ranks that wrote it. keyBuffer is
// kFileNameSize bytes that live until the last run ends. Returns on every rank how many
// clients failed.
int SetUpClients(const SwarmOptions& options, const std::vector<std::string>& hosts,
                 char* keyBuffer);

// Rank 0 only: the closing line when some clients stopped a run or could not set it up.
void ReportFailedClients(const char* what, const std::vector<int>& ranks, int clients,
                         const std::vector<std::string>& hosts);
