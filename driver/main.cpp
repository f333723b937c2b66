// Zorbinel: runs one test type against one data file for a number of seconds and reports the
// iterations per second.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console_output.h"
#include "driver/command_line.h"
#include "driver/platform.h"
#include "driver/run.h"
#include "driver/run_report.h"
#include "driver/run_settings.h"
#include "driver/test_types.h"
#include "engine/engine_calls.h"
#include "zorbinel/version.h"

namespace {

constexpr size_t kMaxDataFileNameLength = kSettingNameSize - 1;
// The exit status of a run whose standard output could not be written (the result is lost),
// whatever the run did: the value that BSD's sysexits.h gives to input/output errors.
constexpr int kOutputLostStatus = 74;

// Hands on the last of standard output; when any of it could not be written, says so and
// gives the status that tells a lost result from a stopped run.
int ExitStatusAfterOutput(int runResult) {
  int error = FinishStandardOutput();
  if (error == 0) return runResult;
  PrintError("Unable to Write Standard Output - %s\n", strerror(error));
  return kOutputLostStatus;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  fprintf(stderr, "Zorbinel Version %s: %s\n", kZorbinelVersion, kZorbinelVersionDate);
  if (AsksForUsage(argc, argv)) {
    PrintUsage();
    return 1;
  }
  if (strlen(argv[1]) > kMaxDataFileNameLength) {
    fprintf(stderr, "The data file name is longer than %d characters.\n",
            static_cast<int>(kMaxDataFileNameLength));
    return 1;
  }
  RunContext run;
  InitRun(&run, kDefaultTestType, DataFileName, kDefaultRunTime);
  if (BindRunEngine(&run) != 0) return 1;

  // From here on a stop signal waits for what is printed; RunTest hands it on before it waits.
  HoldStandardOutput();
  snprintf(DataFileName, sizeof DataFileName, "%s", argv[1]);
  printf("Accessing Data File %s...\n", DataFileName);
  ReadOptions(argc, argv, &run);
  TraceEngineCalls = DebugLevel == 2;
  printf("Running Test Type %d (%s)...\n", run.testType, TestNameOf(run.testType));

  int result = RunTest(&run);
  // A stopped run has no interval to rate; its log line says 0.000.
  float rate = 0.0F;
  if (result == 0) {
    rate = RunRate(run);
    printf("Iterations/s: %-12.3f\n", rate);
  }
  // The report goes out before the log and the Reset, which may wait on a file server.
  HandOnStandardOutput();
  // Whether the line was written is not looked at: a log that fails costs the run nothing.
  if (LogEnabled && LogFileName[0] != '\0') AppendLogLine(LogFileName, rate);
  ResetEngine();
  return ExitStatusAfterOutput(result);
}
