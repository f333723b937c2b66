// zorbinel-swarm: zorbinel's test types from many clients at once, one MPI rank per client, on
// one machine or many; the clients' figures merged on rank 0.
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/timed_run.h"
#include "engine/engine_calls.h"
#include "engine/engine_request.h"
#include "swarm/client_run.h"
#include "swarm/gather.h"
#include "swarm/json_report.h"
#include "swarm/options.h"
#include "swarm/report_table.h"
#include "swarm/results_log.h"
#include "swarm/setup.h"

namespace {

// 1, 2, 4 ... below the launch's size, then the size itself; or the size alone.
std::vector<int> ClientCounts(int size, bool sweep) {
  std::vector<int> counts;
  if (sweep) {
    for (int clients = 1; clients < size; clients *= 2) counts.push_back(clients);
  }
  counts.push_back(size);
  return counts;
}

// Rank 0: shows and logs a completed run. False when the log line could not be written.
bool ReportRun(const SwarmOptions& options, const RunFigures& run) {
  PrintRunRow(run, options.perClient);
  if (options.logFile.empty() || AppendResultsLine(options.logFile.c_str(), run.rate)) return true;
  fprintf(stderr, "zorbinel-swarm: cannot append to the results log %s\n", options.logFile.c_str());
  return false;
}

// Every run of the launch; returns the exit status (the same on every rank).
int RunSwarm(const SwarmOptions& options) {
  int rank = 0;
  int size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  std::vector<std::string> hosts = GatherHosts();
  static char keyBuffer[kFileNameSize];
  if (SetUpClients(options, hosts, keyBuffer) != 0) return 1;

  ClientPlan plan{options.testType, options.dataFile.c_str(), options.seconds,
                  BatchSizeOf(options.testType), options.progress};
  if (rank == 0) PrintTableHeader(options, size, plan.batchSize);
  auto latencies = std::make_unique<LatencyHistogram>();
  std::vector<RunFigures> runs;
  int status = 0;
  for (int clients : ClientCounts(size, options.sweep)) {
    bool taking_part = rank < clients;
    MPI_Comm runComm = MPI_COMM_NULL;
    MPI_Comm_split(MPI_COMM_WORLD, taking_part ? 0 : MPI_UNDEFINED, rank, &runComm);
    ClientTotals totals{0, 0, 0};
    if (taking_part) RunClient(plan, runComm, latencies.get(), &totals);
    MeetQuietly();
    RunFigures run;
    GatherRun(taking_part, totals, *latencies, hosts, clients, &run);
    if (runComm != MPI_COMM_NULL) MPI_Comm_free(&runComm);

    int stopped = 0;
    if (rank == 0) {
      if (!run.stoppedRanks.empty()) {
        std::string what =
            "stopped the run of " + std::to_string(clients) + " client" + (clients == 1 ? "" : "s");
        ReportFailedClients(what.c_str(), run.stoppedRanks, clients, hosts);
        stopped = 1;
      } else {
        if (!ReportRun(options, run)) status = 1;
        runs.push_back(std::move(run));
      }
    }
    MPI_Bcast(&stopped, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (stopped) {
      status = 1;
      break;
    }
  }
  // A launch with a stopped run writes no document at all.
  if (rank == 0 && runs.size() == ClientCounts(size, options.sweep).size() &&
      !options.jsonFile.empty() && !WriteJsonReport(options, size, plan.batchSize, runs)) {
    status = 1;
  }
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return status;
}

// Every rank must follow the same plan, or the collectives of the runs would fall out of step;
// only the data file (and what rank 0 alone writes) may differ from rank to rank, as with
// mpirun's "A : B" launches. Returns the outcome that every rank acts on.
ParseOutcome AgreeOnOptions(ParseOutcome parsed, const SwarmOptions& options, int rank) {
  int mine = parsed == kParsedBad ? 2 : parsed == kParsedHelp ? 1 : 0;
  int worst = 0;
  MPI_Allreduce(&mine, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  int plan[4] = {options.testType, options.seconds, options.sweep ? 1 : 0,
                 options.progress ? 1 : 0};
  int rootPlan[4] = {plan[0], plan[1], plan[2], plan[3]};
  MPI_Bcast(rootPlan, 4, MPI_INT, 0, MPI_COMM_WORLD);
  int differs = worst == 0 && memcmp(plan, rootPlan, sizeof plan) != 0 ? 1 : 0;
  int anyDiffers = 0;
  MPI_Allreduce(&differs, &anyDiffers, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (worst == 0 && anyDiffers == 0) return kParsedRun;
  if (worst == 1) return kParsedHelp;
  // Rank 0 has already shown the usage when its own command line was at fault.
  if (rank == 0 && parsed == kParsedRun) {
    fprintf(stderr,
            "zorbinel-swarm: the ranks were given different command lines; every rank needs "
            "the same --type, --seconds, --sweep and --progress\n");
  }
  return kParsedBad;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  SwarmOptions options;
  ParseOutcome parsed = ParseSwarmOptions(argc, argv, rank == 0, &options);
  parsed = AgreeOnOptions(parsed, options, rank);
  int status = parsed == kParsedHelp ? 0 : 2;
  if (parsed == kParsedRun) {
    status = RunSwarm(options);
    ResetEngine();
  }
  fflush(stdout);
  fflush(stderr);
  MPI_Finalize();
  return status;
}
