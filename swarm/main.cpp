// zorbinel-swarm: zorbinel's test types from many clients at once, one MPI rank per client, on
// one machine or many; the clients' figures merged on rank 0.
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/run_report.h"
#include "engine/engine_calls.h"
#include "swarm/client_run.h"
#include "swarm/gather.h"
#include "swarm/json_report.h"
#include "swarm/launcher.h"
#include "swarm/mpi_calls.h"
#include "swarm/options.h"
#include "swarm/report_table.h"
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
  if (options.logFile.empty() || AppendLogLine(options.logFile.c_str(), run.rate)) return true;
  fprintf(stderr, "zorbinel-swarm: cannot append to the results log %s\n", options.logFile.c_str());
  return false;
}

// One run of the given number of clients (the lowest ranks of comm), its figures on rank 0.
RunFigures RunWithClients(MPI_Comm comm, const RunContext& run, bool progress, int clients,
                          const std::vector<std::string>& hosts, LatencyHistogram* latencies) {
  int rank = RankIn(comm);
  bool takingPart = rank < clients;
  MPI_Comm runComm = MPI_COMM_NULL;
  CheckMpi(MPI_Comm_split(comm, takingPart ? 0 : MPI_UNDEFINED, rank, &runComm), "MPI_Comm_split");
  ClientTotals totals{0, 0, 0};
  if (takingPart) {
    ReturnMpiErrors(runComm);
    RunClient(run, progress, runComm, latencies, &totals);
  }
  MeetQuietly(comm);
  RunFigures figures;
  GatherRun(comm, takingPart, totals, *latencies, hosts, clients, &figures);
  if (runComm != MPI_COMM_NULL) CheckMpi(MPI_Comm_free(&runComm), "MPI_Comm_free");
  return figures;
}

// Every run of the launch over comm; returns the exit status (the same on every rank).
int RunSwarm(MPI_Comm comm, const SwarmOptions& options, RunContext* run) {
  int rank = RankIn(comm);
  int size = SizeOf(comm);
  std::vector<std::string> hosts = GatherHosts(comm);
  if (SetUpClients(comm, hosts, run) != 0) return 1;

  if (rank == 0) PrintTableHeader(options, size, run->batchSize);
  auto latencies = std::make_unique<LatencyHistogram>();
  std::vector<RunFigures> runs;
  int status = 0;
  for (int clients : ClientCounts(size, options.sweep)) {
    RunFigures figures =
        RunWithClients(comm, *run, options.progress, clients, hosts, latencies.get());
    int stopped = 0;
    if (rank == 0) {
      if (!figures.stoppedRanks.empty()) {
        std::string what =
            "stopped the run of " + std::to_string(clients) + " client" + (clients == 1 ? "" : "s");
        ReportFailedClients(what.c_str(), figures.stoppedRanks, clients, hosts);
        stopped = 1;
      } else {
        if (!ReportRun(options, figures)) status = 1;
        runs.push_back(std::move(figures));
      }
    }
    CheckMpi(MPI_Bcast(&stopped, 1, MPI_INT, 0, comm), "MPI_Bcast");
    if (stopped) {
      status = 1;
      break;
    }
  }
  // A launch with a stopped run writes no document at all.
  if (rank == 0 && runs.size() == ClientCounts(size, options.sweep).size() &&
      !options.jsonFile.empty() && !WriteJsonReport(options, size, run->batchSize, runs)) {
    status = 1;
  }
  CheckMpi(MPI_Bcast(&status, 1, MPI_INT, 0, comm), "MPI_Bcast");
  return status;
}

// Every rank must follow the same plan, or the collectives of the runs would fall out of step;
// only the data file (and what rank 0 alone writes) may differ from rank to rank, as with
// mpirun's "A : B" launches. Returns the outcome that every rank acts on.
ParseOutcome AgreeOnOptions(MPI_Comm comm, ParseOutcome parsed, const SwarmOptions& options) {
  int mine = parsed == kParsedBad ? 2 : parsed == kParsedHelp ? 1 : 0;
  int worst = 0;
  CheckMpi(MPI_Allreduce(&mine, &worst, 1, MPI_INT, MPI_MAX, comm), "MPI_Allreduce");
  int plan[4] = {options.testType, options.seconds, options.sweep ? 1 : 0,
                 options.progress ? 1 : 0};
  int rootPlan[4] = {plan[0], plan[1], plan[2], plan[3]};
  CheckMpi(MPI_Bcast(rootPlan, 4, MPI_INT, 0, comm), "MPI_Bcast");
  int differs = worst == 0 && memcmp(plan, rootPlan, sizeof plan) != 0 ? 1 : 0;
  int anyDiffers = 0;
  CheckMpi(MPI_Allreduce(&differs, &anyDiffers, 1, MPI_INT, MPI_MAX, comm), "MPI_Allreduce");
  if (worst == 0 && anyDiffers == 0) return kParsedRun;
  if (worst == 1) return kParsedHelp;
  // Rank 0 has already shown the usage when its own command line was at fault.
  if (RankIn(comm) == 0 && parsed == kParsedRun) {
    fprintf(stderr,
            "zorbinel-swarm: the ranks were given different command lines; every rank needs "
            "the same --type, --seconds, --sweep and --progress\n");
  }
  return kParsedBad;
}

// The launch over comm with its options agreed: the runs, then the Reset of an engine that
// was bound.
int RunLaunch(MPI_Comm comm, const SwarmOptions& options) {
  RunContext run;
  InitRun(&run, options.testType, options.dataFile.c_str(), options.seconds);
  int status = RunSwarm(comm, options, &run);
  if (run.engineBound) ResetEngine();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SwarmOptions options;
  std::string answer;
  ParseOutcome parsed = ParseSwarmOptions(argc, argv, &options, &answer);
  // Started alone, the program answers --help, --version and a bad command line before MPI
  // starts, so that they need no MPI runtime; only a run starts MPI (as a single client).
  if (!StartedByMpiLauncher() && parsed != kParsedRun) {
    ShowParseAnswer(parsed, answer);
    return ExitStatusOf(parsed);
  }
  if (!MpiSucceeded(MPI_Init(&argc, &argv), "MPI_Init")) return kMpiFailedStatus;
  MPI_Comm comm = MPI_COMM_WORLD;
  ReturnMpiErrors(comm);
  if (RankIn(comm) == 0) ShowParseAnswer(parsed, answer);  // once for the whole launch
  parsed = AgreeOnOptions(comm, parsed, options);
  int status = ExitStatusOf(parsed);
  if (parsed == kParsedRun) status = RunLaunch(comm, options);
  fflush(stdout);
  fflush(stderr);
  if (!MpiSucceeded(MPI_Finalize(), "MPI_Finalize")) return kMpiFailedStatus;
  return status;
}
