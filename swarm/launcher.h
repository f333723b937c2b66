// Whether an MPI launcher started this process, told before MPI starts.
#pragma once

// True when mpirun (or another MPI launcher) started this process as a rank of a launch,
// false when it was started alone. Read from the environment that launchers give their ranks,
// so that a process started alone can answer its command line without starting MPI.
bool StartedByMpiLauncher();
