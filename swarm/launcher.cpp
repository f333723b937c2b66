#include "swarm/launcher.h"

#include <cstdlib>

bool StartedByMpiLauncher() {
  // Open MPI's mpirun, launchers built on PMIx (prterun, srun --mpi=pmix), and those on PMI
  // (MPICH's mpiexec, srun --mpi=pmi2) each give every rank one of these.
  const char* const kRankVariables[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"};
  for (const char* name : kRankVariables) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}
