// Every client's set-up before the first run, and rank 0's report of it: no client starts while
// another could not set up, and each distinct failure is written once with its ranks.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"
#include "swarm/messages.h"
#include "swarm/post.h"

// Every rank: sets up its run as the test type's row says (binds the engine when the type
// needs one, opens the file when the type opens it before the run, or else tries one
// iteration, the first that touches the file), with its messages collected; and describes
// the host and the data file for the record.
SetUpReport SetUpClient(RunContext* run);

// Any other rank than 0: hands its report to rank 0 (aborting the launch when rank 0 cannot be
// reached by the bound).
void SendSetUp(const Post& post, const SetUpReport& report);

// Rank 0: every rank's report, by rank, its own first. Aborts the launch at the bound, naming
// the ranks not heard from.
std::vector<SetUpReport> CollectSetUps(const Post& post, const SetUpReport& own,
                                       const std::vector<std::string>& hosts);

// Rank 0: writes each distinct text once with the ranks that wrote it (and, with nameFiles, the
// data file they were given), then the line naming the clients that failed. Returns how many
// failed.
int ReportSetUps(const std::vector<SetUpReport>& reports, const std::vector<std::string>& hosts,
                 bool nameFiles);

// Rank 0 only: the closing line when some clients stopped a run or could not set it up:
// "N of M clients WHAT (ranks ...); OUTCOME."
void ReportFailedClients(const char* what, const std::vector<int>& ranks, int clients,
                         const std::vector<std::string>& hosts, const char* outcome);
