// Runs programs as child processes for the tests: one at a time or several started at the same
// moment, each with its output captured and a timeout after which its whole process group is
// killed, so that a hang fails the test that met it instead of stalling the suite.
//
//   ProcessResult run = RunProcess(MakeCommand({"/path/zorbinel", "data.btr", "/R1"}));
//   EXPECT_EQ(run.out, ...);  EXPECT_EQ(run.err, ...);  EXPECT_EQ(run.exitStatus, 0);
//
//   Command command = MakeCommand({"zorbinel.exe", "data.btr"});
//   command.launcher = "wine";  command.environment = {"WINEDEBUG=-all"};
//   command.workDir = scratch.path;  command.stdoutTo = Stdout::kWithStderr;
//
// Standard input is empty unless the command asks for a pipe (see StartedProcesses). Programs
// start with SIGPIPE at its default and no signal blocked, as a shell would start them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where a program's standard output goes.
enum class Stdout {
  kCaptured,    // its own pipe, into `out`
  kWithStderr,  // the pipe of standard error, both into `out` in the order they were written
  kDiscarded,   // /dev/null, for runs whose output would only fill memory
  kFile,        // the file `stdoutFile`, made or emptied (or a device: /dev/full)
  kClosed,      // nowhere: descriptor 1 is closed
  kReaderGone,  // a pipe whose reading end is closed before the program starts
};

// What to run.
struct Command {
  std::vector<std::string> argv;  // the program, then its arguments; found on PATH if bare
  std::string launcher;           // words put before argv, split on blanks ("wine"); "" for none
  std::string workDir;            // where it runs; "" for this process's working directory
  std::vector<std::string> environment;  // "NAME=value" each, added to this process's own
  double timeoutSeconds = 120;           // from its start; then its process group is killed
  Stdout stdoutTo = Stdout::kCaptured;
  std::string stdoutFile;  // for Stdout::kFile
  bool inputPipe = false;  // standard input stays open until EndInput
  // Standard error is a terminal (a pseudo-terminal in raw mode, so bytes pass unchanged),
  // read into `err` as a pipe would be; not with Stdout::kWithStderr.
  bool stderrTerminal = false;
};

// How it went.
struct ProcessResult {
  std::string out;        // standard output (and standard error, with Stdout::kWithStderr)
  std::string err;        // standard error, unless it went into `out`
  bool started = false;   // false when it could not be started (no pipe, no fork)
  bool exited = false;    // ended by exit(); exitStatus holds its status
  int exitStatus = -1;    // -1 unless exited
  int signalNumber = 0;   // the signal that ended it, when it did not exit
  bool timedOut = false;  // still running at its timeout, then killed
};

// A command of `argv` alone: no launcher, this working directory, output captured apart.
Command MakeCommand(const std::vector<std::string>& argv, double timeoutSeconds = 120);

ProcessResult RunProcess(const Command& command);

// How a run ended, for test messages: "exit 1", "signal 11", "timed out", "not started".
std::string DescribeEnd(const ProcessResult& result);

// Several commands at once. StartTogether lets every one exec at the same moment; until
// FinishTogether a test may signal them by pid, wait for something they print, or end their
// input. Each command's timeout counts from the start.
struct RunningProcess {
  Command command;
  ProcessResult result;
  int pid = 0;  // of the program, which leads its own process group
  int stdoutRead = -1;
  int stderrRead = -1;
  int stdinWrite = -1;
  double deadline = 0;
  bool reaped = false;
};

// Processes that were never finished, as when a test stopped early, are killed and reaped when
// this goes out of scope.
struct StartedProcesses {
  std::vector<RunningProcess> processes;

  StartedProcesses() = default;
  StartedProcesses(StartedProcesses&&) = default;
  StartedProcesses& operator=(StartedProcesses&&) = default;  // only onto an empty one
  StartedProcesses(const StartedProcesses&) = delete;
  StartedProcesses& operator=(const StartedProcesses&) = delete;
  ~StartedProcesses();
};

StartedProcesses StartTogether(const std::vector<Command>& commands);

// Reads the standard output of processes[index] until `text` has appeared in it, the output
// ends or the timeout passes; true when it appeared. What was read stays in its result.
bool AwaitOutput(StartedProcesses* group, size_t index, const std::string& text);
// The same for its standard error.
bool AwaitErrorOutput(StartedProcesses* group, size_t index, const std::string& text);

// Ends the standard input of processes[index] (a command with inputPipe).
void EndInput(StartedProcesses* group, size_t index);

// Collects every process's output and end; returns the results in the commands' order.
std::vector<ProcessResult> FinishTogether(StartedProcesses* group);

// StartTogether, then FinishTogether.
std::vector<ProcessResult> RunTogether(const std::vector<Command>& commands);

// The blank-separated words of a text: "--records 10 --seed 3" gives four.
std::vector<std::string> Words(const std::string& text);
