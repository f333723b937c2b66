// zorbinel-swarm: zorbinel's test types from many clients at once, one MPI rank per client, on
// one machine or many; the clients' figures merged on rank 0.
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/run.h"
#include "engine/engine_calls.h"
#include "swarm/file_pattern.h"
#include "swarm/launch.h"
#include "swarm/launcher.h"
#include "swarm/mpi_calls.h"
#include "swarm/options.h"

namespace {

constexpr int kPlanFields = 12;

int64_t BitsOf(double value) {
  int64_t bits = 0;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every rank must follow the same plan, or the ranks would wait for runs that others never make;
// only the data file (and what rank 0 alone writes) may differ from rank to rank, as with
// mpirun's "A : B" launches. Returns the outcome that every rank acts on.
ParseOutcome AgreeOnOptions(MPI_Comm comm, ParseOutcome parsed, const SwarmOptions& options) {
  int mine = parsed == kParsedBad ? 2 : parsed == kParsedHelp ? 1 : 0;
  int worst = 0;
  CheckMpi(MPI_Allreduce(&mine, &worst, 1, MPI_INT, MPI_MAX, comm), "MPI_Allreduce");
  int64_t plan[kPlanFields] = {options.testType,
                               options.seconds,
                               options.sweep ? 1 : 0,
                               options.progress ? 1 : 0,
                               options.repeat,
                               options.timeout,
                               options.latency,
                               BitsOf(options.rate),
                               options.poisson ? 1 : 0,
                               static_cast<int64_t>(options.seed),
                               BitsOf(options.latencyLimitMs),
                               options.warmup};
  int64_t rootPlan[kPlanFields] = {};
  memcpy(rootPlan, plan, sizeof plan);
  CheckMpi(MPI_Bcast(rootPlan, kPlanFields, MPI_INT64_T, 0, comm), "MPI_Bcast");
  int differs = worst == 0 && memcmp(plan, rootPlan, sizeof plan) != 0 ? 1 : 0;
  int anyDiffers = 0;
  CheckMpi(MPI_Allreduce(&differs, &anyDiffers, 1, MPI_INT, MPI_MAX, comm), "MPI_Allreduce");
  if (worst == 0 && anyDiffers == 0) return kParsedRun;
  if (worst == 1) return kParsedHelp;
  // Rank 0 has already shown the usage when its own command line was at fault.
  if (RankIn(comm) == 0 && parsed == kParsedRun) {
    fprintf(stderr,
            "zorbinel-swarm: the ranks were given different command lines; every rank needs "
            "the same --type, --seconds, --sweep, --progress, --repeat, --timeout, --latency, "
            "--rate, --arrivals, --seed, --latency-limit and --warmup\n");
  }
  return kParsedBad;
}

// The launch over comm with its options agreed: the runs, then the Reset of an engine that
// was bound.
int RunLaunch(MPI_Comm comm, const SwarmOptions& options) {
  std::string dataFile = ClientDataFile(options, RankIn(comm), ProcessorName());
  RunContext run;
  InitRun(&run, options.testType, dataFile.c_str(), options.seconds);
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
