// What rank 0 and the other ranks tell each other, and its bytes on the wire. Rank 0 sends
// commands (a clock reading to answer, a run to make, the end of the launch); every rank sends
// back its set-up, its clock, once a second its rate when asked for progress, and after each
// run its figures. Times that travel are on the receiver's own monotonic clock, or relative
// to the run's common start, never another process's clock reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swarm/latency_histogram.h"

// Message tags, one per kind, on the launch's own communicator.
constexpr int kTagCommand = 1;   // rank 0 to a rank
constexpr int kTagSetUp = 2;     // a rank to rank 0, once
constexpr int kTagClock = 3;     // a rank's answer to kCommandClock
constexpr int kTagProgress = 4;  // a client to rank 0, once per second of a run
constexpr int kTagFigures = 5;   // a client to rank 0, after each run
constexpr int kTagEnding = 6;    // a rank to rank 0: it got kCommandEnd and finishes

enum CommandKind : int64_t {
  kCommandClock = 1,  // answer with a reading of the monotonic clock at once
  kCommandRun = 2,    // run the window; send the figures
  kCommandEnd = 3,    // the launch is over: exit with `status`
};

struct Command {
  int64_t kind = 0;
  int64_t clients = 0;        // kCommandRun: clients of the run
  int64_t startNs = 0;        // kCommandRun: the common start, on the receiver's clock
  int64_t deadlineNs = 0;     // kCommandRun: the common end, on the receiver's clock
  int64_t status = 0;         // kCommandEnd
  int64_t intervalNs = 0;     // kCommandRun: the timeline's interval; 0 for none
  int64_t warmupStartNs = 0;  // kCommandRun: the warm-up's start (the common start without one)
  int64_t basis = 0;          // kCommandRun: how to time the run (LatencyBasis)
};

struct ClockReading {
  int64_t ns = 0;  // the answering rank's monotonic clock
};

struct HostFacts {
  std::string cpuModel;
  int64_t cores = 0;
  std::string kernel;
};

struct SetUpReport {
  int64_t failed = 0;
  std::string messages;  // what the set-up would have written to standard error
  std::string dataFile;
  int64_t directory = 0;  // the data file is a directory
  HostFacts facts;
};

struct ProgressNote {
  int64_t second = 0;  // 0 for the first second of the run
  double rate = 0.0;   // iterations per second over the client's part of that second
  int64_t active = 0;  // the client was running during that second
};

struct ClientFiguresNote {
  int64_t stopped = 0;  // an iteration ended the run (its message is written)
  int64_t iterations = 0;
  int64_t startNs = 0;  // its first batch's start, after the common start
  int64_t endNs = 0;    // its last counted iteration's end, after the common start
  int64_t late = 0;     // iterations longer than --latency-limit
  int64_t turns = 0;    // fixed rate: the iterations due within the window
  int64_t skipped = 0;  // fixed rate: turns skipped, already past the limit
  int64_t lagSumNs = 0;
  int64_t lagMaxNs = 0;
  LatencyHistogram latencies;
  std::vector<uint8_t> timeline;  // with intervals on: its timeline (timeline_format.h)
  LatencyHistogram lags;          // fixed rate: each turn's schedule lag
};

std::vector<char> Encode(const Command& command);
std::vector<char> Encode(const ClockReading& reading);
std::vector<char> Encode(const SetUpReport& report);
std::vector<char> Encode(const ProgressNote& note);
std::vector<char> Encode(const ClientFiguresNote& note);

// Each false when the bytes are not a whole message of that kind.
bool Decode(const std::vector<char>& bytes, Command* command);
bool Decode(const std::vector<char>& bytes, ClockReading* reading);
bool Decode(const std::vector<char>& bytes, SetUpReport* report);
bool Decode(const std::vector<char>& bytes, ProgressNote* note);
bool Decode(const std::vector<char>& bytes, ClientFiguresNote* note);
