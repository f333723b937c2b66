// Console output as people capture it: both streams into one file keep the program's order; a
// standard output that cannot be written (a full disk, a closed descriptor, a reader that went
// away) is reported with exit status 74 after the log line; a run ended by a signal keeps what
// it printed; time stamps agree with the run time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/reliability/test_files.h"
#include "tests/support/expected_output.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_texts.h"

namespace {

constexpr double kTimeout = 60;
constexpr int kOutputLostStatus = 74;

std::string ReadWhole(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

std::string Announced(const std::string& path, int testType, const std::string& name = "") {
  return "Accessing Data File " + path + "...\n" + "Running for 1 second...\n" +
         "Running Test Type " + std::to_string(testType) + " (" +
         (name.empty() ? TestName(testType) : name) + ")...\n";
}

struct Files {
  ScratchFolder scratch;
  std::string data;
  std::string empty;
  std::string log;
  Files()
      : data(scratch.path + "/d.dat"),
        empty(scratch.path + "/e.dat"),
        log(scratch.path + "/log.txt") {
    EXPECT_EQ(MakeDataFile(data, "--records 100"), "");
    EXPECT_EQ(MakeDataFile(empty, "--records 0"), "");
  }
};

ProcessResult RunShared(const std::vector<std::string>& arguments) {
  Command command = MakeCommand(arguments, kTimeout);
  command.stdoutTo = Stdout::kWithStderr;
  return RunProcess(command);
}

// Runs that stop: each line comes where the program wrote it, the failure last.
TEST(SharedStreams, StoppedRunsKeepTheirOrder) {
  Files files;
  struct Case {
    std::string file;
    int testType;
    std::string afterAnnouncements;
  };
  const Case cases[] = {
      {files.data, 7, std::string(kStartingLine) + "An invalid test type (7) was specified.\r\n"},
      {files.scratch.path + "/missing.dat", 2, "Unable to Open File - Status 12\n"},
      {files.scratch.path + "/missing.dat", 1,
       std::string(kStartingLine) + "Unable to Open File - Status 12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.testType) + " on " + c.file);
    ProcessResult run =
        RunShared({ZorbinelPath(), c.file, "/T" + std::to_string(c.testType), "/R1"});
    EXPECT_TRUE(run.exited && run.exitStatus == 1) << DescribeEnd(run);
    EXPECT_TRUE(
        MatchPattern(std::string(kBanner) +
                         Announced(c.file, c.testType, c.testType == 7 ? "MKDE File Test 7" : "") +
                         c.afterAnnouncements,
                     run.out)
            .matched)
        << run.out;
  }
}

// Every Step First on a file without records fails: each failure line follows its iteration's
// trace line, whole, and the loop's own lines stay around them.
TEST(SharedStreams, ReadFailuresFollowTheirTraceLines) {
  Files files;
  struct Case {
    std::vector<std::string> options;
    std::string opening;    // pattern of the Open's trace line
    std::string iteration;  // the exact text of one iteration
    std::string closing;    // pattern of the Reset's trace line
  };
  const Case cases[] = {
      {{"/T2", "/R1"}, "", "Unable to Read File - Status 9\n", ""},
      {{"/T2", "/R1", "/D"},
       "Op: 0, Buflen: 0, KeyNum: 0 Status: 0\n",
       "Op: 33, Buflen: 65000, KeyNum: 0 Status: 9\nUnable to Read File - Status 9\n",
       "Op: 28, Buflen: 0, KeyNum: 0 Status: 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> arguments = {ZorbinelPath(), files.empty};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ProcessResult run = RunShared(arguments);
    ASSERT_TRUE(run.exited && run.exitStatus == 0) << DescribeEnd(run);
    const std::string& text = run.out;
    const std::string starting = ": Starting...\n";
    const std::string ending = ": Ending...\n";
    const size_t stampLength = std::string("hh:mm:ss.mmm").size();
    size_t loopStart = text.find(starting);
    size_t loopEnd = text.find(ending);
    ASSERT_TRUE(loopStart != std::string::npos && loopEnd != std::string::npos &&
                loopEnd > loopStart)
        << text.substr(0, 2000);
    loopStart += starting.size();
    loopEnd -= stampLength;
    EXPECT_TRUE(
        MatchPattern(std::string(kBanner) + Announced(files.empty, 2) + c.opening + kStartingLine,
                     text.substr(0, loopStart))
            .matched)
        << text.substr(0, loopStart);
    long iterations = CountRepeats(text.substr(loopStart, loopEnd - loopStart), c.iteration);
    EXPECT_GT(iterations, 0) << text.substr(loopStart, 2000);
    EXPECT_EQ(iterations % 1000, 0);
    EXPECT_TRUE(MatchPattern(std::string(kEndingLine) + kRateLine + c.closing, text.substr(loopEnd))
                    .matched)
        << text.substr(loopEnd);
  }
}

// A run whose standard output cannot be written still appends its log line and issues its
// Reset, then names the error on standard error and exits 74, whatever the run did.
TEST(LostOutput, IsReportedAfterTheLogLine) {
  Files files;
  struct Case {
    Stdout to;
    std::string stdoutFile;
    std::vector<std::string> options;
    std::string failure;  // what the run itself writes to standard error
    int error;
  };
  const Case cases[] = {
      {Stdout::kFile, "/dev/full", {"/T2", "/R1"}, "", ENOSPC},
      {Stdout::kFile,
       "/dev/full",
       {"/T7", "/R1"},
       "An invalid test type (7) was specified.\r\n",
       ENOSPC},
      {Stdout::kClosed, "", {"/T2", "/R1"}, "", EBADF},
      {Stdout::kClosed, "", {"/R1", "/D"}, "", EBADF},
      {Stdout::kReaderGone, "", {"/R1", "/D"}, "", EPIPE},
  };
  for (const Case& c : cases) {
    std::string name = c.options[0] + " " + c.options[1] + " to " +
                       (c.stdoutFile.empty() ? "a closed or broken stream" : c.stdoutFile);
    SCOPED_TRACE(name);
    std::string before = ReadWhole(files.data);
    remove(files.log.c_str());
    Command command = MakeCommand({ZorbinelPath(), files.data}, kTimeout);
    command.argv.insert(command.argv.end(), c.options.begin(), c.options.end());
    command.argv.push_back("/L" + files.log);
    command.stdoutTo = c.to;
    command.stdoutFile = c.stdoutFile;
    ProcessResult run = RunProcess(command);
    EXPECT_TRUE(run.exited && run.exitStatus == kOutputLostStatus) << DescribeEnd(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(kBanner) + c.failure + "Unable to Write Standard Output - " +
                           strerror(c.error) + "\n");
    // The log holds its one line and nothing meant for the console; the data file is whole.
    EXPECT_TRUE(MatchPattern(kLogLine, ReadWhole(files.log)).matched) << ReadWhole(files.log);
    EXPECT_EQ(ReadWhole(files.data), before);
  }
}

// Starts zorbinel with standard output into a file, as `zorbinel ... > out.txt`, waits until
// the file holds `awaited`, sends the signal and collects the run.
ProcessResult SignalRun(const std::vector<std::string>& arguments, const std::string& outFile,
                        const std::string& awaited, int signalNumber) {
  Command command = MakeCommand(arguments, kTimeout);
  command.stdoutTo = Stdout::kFile;
  command.stdoutFile = outFile;
  StartedProcesses group = StartTogether({command});
  bool seen = false;
  for (int tries = 0; tries < 3000 && !seen; ++tries) {
    seen = ReadWhole(outFile).find(awaited) != std::string::npos;
    if (!seen) usleep(10000);
  }
  EXPECT_TRUE(seen) << "never printed \"" << awaited << "\": " << ReadWhole(outFile);
  if (group.processes[0].result.started) kill(group.processes[0].pid, signalNumber);
  return FinishTogether(&group)[0];
}

// An interrupted, terminated or hung-up run keeps every line it printed before its batches,
// though they went to a file (buffered); it ends by the signal, and reports and logs no rate.
TEST(StopSignals, ARunEndedByASignalKeepsWhatItPrinted) {
  Files files;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const std::string out = files.scratch.path + "/out-" + std::to_string(signalNumber) + ".txt";
    ProcessResult run = SignalRun({ZorbinelPath(), files.data, "/T2", "/R30", "/L" + files.log},
                                  out, "Starting...\n", signalNumber);
    EXPECT_EQ(run.signalNumber, signalNumber) << DescribeEnd(run);
    EXPECT_EQ(run.err, kBanner);
    EXPECT_TRUE(MatchPattern("Accessing Data File " + files.data +
                                 "...\nRunning for 30 seconds...\nRunning Test Type 2 (" +
                                 TestName(2) + ")...\n" + kStartingLine,
                             ReadWhole(out))
                    .matched)
        << ReadWhole(out);
    EXPECT_FALSE(FileExists(files.log));
  }
}

// With /D each part of the trace goes out as it is written: the file of an interrupted run
// ends with the calls it made, the last one perhaps only as far as the call itself.
TEST(StopSignals, TheTraceGoesAsFarAsTheCallTheRunWasIn) {
  Files files;
  const std::string out = files.scratch.path + "/out.txt";
  const std::string call = "Op: 33, Buflen: 65000, KeyNum: 0 ";
  ProcessResult run = SignalRun({ZorbinelPath(), files.data, "/T2", "/R30", "/D"}, out,
                                ": Starting...\n" + call, SIGINT);
  EXPECT_EQ(run.signalNumber, SIGINT) << DescribeEnd(run);
  std::string text = ReadWhole(out);
  const std::string starting = ": Starting...\n";
  size_t loop = text.find(starting);
  ASSERT_NE(loop, std::string::npos) << text.substr(0, 2000);
  loop += starting.size();
  EXPECT_TRUE(MatchPattern("Accessing Data File " + files.data +
                               "...\nRunning for 30 seconds...\nRunning Test Type 2 (" +
                               TestName(2) + ")...\nOp: 0, Buflen: 0, KeyNum: 0 Status: 0\n" +
                               kStartingLine,
                           text.substr(0, loop))
                  .matched)
      << text.substr(0, loop);
  std::string calls = text.substr(loop);
  if (calls.size() >= call.size() &&
      calls.compare(calls.size() - call.size(), call.size(), call) == 0) {
    calls.resize(calls.size() - call.size());  // the call it was in
  }
  EXPECT_GT(CountRepeats(calls, call + "Status: 0\n"), 0) << Visible(calls.substr(0, 500));
}

// The stamps count on from one reading of the wall clock by the run clock, so Ending minus
// Starting is at least the run time that the loop measured.
TEST(TimeStamps, EndingIsAtLeastTheRunTimeAfterStarting) {
  Files files;
  std::vector<Command> commands(6,
                                MakeCommand({ZorbinelPath(), files.data, "/T11", "/R1"}, kTimeout));
  std::vector<ProcessResult> runs = RunTogether(commands);
  for (const ProcessResult& run : runs) {
    ASSERT_TRUE(run.exited && run.exitStatus == 0) << DescribeEnd(run) << run.err;
    auto stampMs = [&](const std::string& text) {
      size_t at = run.out.find(": " + text);
      EXPECT_GE(at, 12U) << run.out;
      if (at == std::string::npos || at < 12) return 0L;
      const char* s = run.out.c_str() + at - 12;  // hh:mm:ss.mmm
      return ((atol(s) * 60 + atol(s + 3)) * 60 + atol(s + 6)) * 1000 + atol(s + 9);
    };
    long elapsed = stampMs("Ending...") - stampMs("Starting...");
    if (elapsed < 0) elapsed += 24L * 3600 * 1000;  // past midnight
    EXPECT_GE(elapsed, 1000) << run.out;
  }
}

}  // namespace
