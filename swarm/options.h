// The swarm's command line.
#pragma once

#include <string>

struct SwarmOptions {
  std::string dataFile;
  int testType = 1;
  int seconds = 10;
  bool sweep = false;
  std::string jsonFile;  // empty: no JSON document
  std::string logFile;   // empty: no results log
  bool progress = false;
  bool perClient = false;
};

enum ParseOutcome { kParsedRun, kParsedHelp, kParsedBad };

// Reads the command line into options. Only when `speak` is set does it write: the help on
// standard output, or the fault and the usage on standard error.
ParseOutcome ParseSwarmOptions(int argc, char** argv, bool speak, SwarmOptions* options);
