// Everything rank 0 knows of a launch when it reports it: where it ran, how the clocks were
// matched, every completed run, the spread of each client count's repeated runs, and the run
// that failed, if one did. The table, the log and the JSON document read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swarm/clock_offset.h"
#include "swarm/latency_basis.h"
#include "swarm/messages.h"
#include "swarm/rate_statistics.h"
#include "swarm/run_figures.h"

struct CountSpread {
  int clients = 0;
  int runs = 0;     // completed runs of this client count
  RateSpread rate;  // of the runs' aggregate rates
};

struct FailedRun {
  int clients = 0;
  int repetition = 0;
  std::vector<int> stoppedRanks;
};

struct LaunchRecord {
  std::vector<std::string> commandLine;  // rank 0's
  std::string started;                   // local time, ISO 8601 with the UTC offset
  int clients = 0;                       // the ranks of the launch
  int batchSize = 0;
  int repeat = 1;
  int timeoutSeconds = 0;
  int64_t lateToleranceNs = 0;
  LatencyChoice choice;              // how the runs are timed, and what decided it
  std::vector<std::string> hosts;    // every rank's processor name, by rank
  std::vector<SetUpReport> ranks;    // by rank
  std::vector<ClockOffset> clocks;   // by rank, rank 0's zero
  std::vector<RunFigures> runs;      // completed, in the order run
  std::vector<CountSpread> spreads;  // one per client count with completed runs
  bool failed = false;
  FailedRun failedRun;
};

// The spread of the aggregate rates of the record's completed runs of `clients` clients.
CountSpread SpreadOfCount(const LaunchRecord& record, int clients);

struct FileRanks {
  std::string file;
  std::vector<int> ranks;
};

// Each distinct data file with the ranks given it, in the order of their first rank.
std::vector<FileRanks> DataFilesOf(const LaunchRecord& record);
