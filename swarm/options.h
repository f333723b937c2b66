// The swarm's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a closed-loop run times its iterations: each one (op), each batch divided by its size
// (batch), or whichever the clock's cost allows (auto).
enum LatencyRequest : int { kLatencyAuto = 0, kLatencyOp = 1, kLatencyBatch = 2 };

struct SwarmOptions {
  std::string dataFile;       // empty with filePerClient
  std::string filePerClient;  // each client's own data file: %r rank, %h host (file_pattern.h)
  int testType = 1;
  int seconds = 10;
  bool sweep = false;
  std::string jsonFile;  // empty: no JSON document
  std::string logFile;   // empty: no results log
  bool progress = false;
  bool perClient = false;
  int repeat = 1;          // runs of each client count
  int timeout = 0;         // seconds the launch may take; 0: its planned length and a minute more
  std::string hlogFile;    // empty: no interval log
  int64_t intervalNs = 0;  // the timelines' interval; 0: no timelines
  LatencyRequest latency = kLatencyAuto;
  double rate = 0.0;            // iterations per second in total; 0: closed loop
  bool poisson = false;         // --arrivals poisson: exponential gaps
  uint64_t seed = 1;            // of the Poisson arrivals
  double latencyLimitMs = 0.0;  // 0: no limit
  int warmup = 0;               // seconds before each run's measured part
  std::vector<std::string> commandLine;
};

// The client counts of the launch's runs: 1, 2, 4 ... below the launch's size, then the size
// itself with --sweep; the size alone without.
std::vector<int> ClientCounts(int size, bool sweep);

// The timeout in seconds: --timeout, or else the planned length (the seconds of each run and its
// warm-up, times the client counts, times --repeat) and 60 seconds more.
int TimeoutSeconds(const SwarmOptions& options, int size);

// kParsedHelp: --help or --version, answered with exit status 0.
enum ParseOutcome { kParsedRun, kParsedHelp, kParsedBad };

// Reads the command line into options; writes nothing. `answer` gets what to show for
// anything but a run: the help or the version, or the fault followed by the usage.
ParseOutcome ParseSwarmOptions(int argc, char** argv, SwarmOptions* options, std::string* answer);

// Shows the answer of a parse: on standard output for help and version, on standard error
// for a fault; nothing for a run.
void ShowParseAnswer(ParseOutcome outcome, const std::string& answer);

// The exit status of a launch that made no run: 0 after help or version, 2 for a fault.
int ExitStatusOf(ParseOutcome outcome);
