// The run interface: what zorbinel's main and zorbinel-swarm's clients both run a test type
// with. A RunContext holds one run's state and is passed explicitly; the process-wide request
// block and DataBuffer (engine/engine_request.h) and the run settings (driver/run_settings.h)
// are the only other state a run touches. The pieces (bind, prepare, one batch, one
// iteration, the rate) stand apart so that a program can time batches its own way; RunTest
// puts them together as zorbinel runs them.
#pragma once

#include <cstdint>
#include <ctime>

#include "driver/test_types.h"
#include "engine/engine_request.h"

struct RunContext {
  int testType = 0;
  const TestType* type = nullptr;  // the type's row; null for a number outside the table
  int batchSize = 0;
  int runTime = 0;                 // seconds
  const char* fileName = nullptr;  // the data file's name: the caller's storage, set once
  // The engine's copy of the name for the run's calls: Open takes it as its key, and a read by
  // key may write over it, so it is not the caller's.
  char keyBuffer[kFileNameSize] = {};
  bool engineBound = false;
  // What a run hands back, in milliseconds of the run clock: the start as soon as it is read,
  // the end and the count when the run completes.
  int64_t startTime = 0;
  int64_t endTime = 0;
  int64_t count = 0;
};

// A context for a run of testType against fileName (the caller's storage, which must outlive
// the run) for runTime seconds.
void InitRun(RunContext* run, int testType, const char* fileName, int runTime);

// Sets the test type, with its row and batch size.
void SetTestType(RunContext* run, int testType);

// Binds the engine's entry point. Returns 0, or 1 after writing why through PrintError.
int BindRunEngine(RunContext* run);

// Fills the EngineRequest for the run: the name in the key buffer and in the request, zero
// length and key number, the DataBuffer. For the types whose row opens the file before the
// run, opens it through CallEngine. Returns 0, or 1 after writing "Unable to Open File -
// Status %d".
int PrepareRun(RunContext* run);

// Runs one batch of the run's batch size and adds the iterations that did not end the run to
// count. Returns 0, or 1 when an iteration ended the run or the type has none (after writing
// why).
int RunBatch(const RunContext& run, int64_t* count);

// As RunBatch, for one iteration.
int RunIteration(const RunContext& run, int64_t* count);

// Runs the test type for at least the run time by the run clock, as zorbinel does: prepares,
// runs batches, prints the time-stamped lines and, with /H, the histogram. Returns 0 when the
// run completed, 1 when it was stopped (after writing why to standard error).
// Standard output (console/console_output.h): what the caller printed is handed on before the
// file is opened, and "Starting..." before the batches; a completed run's closing lines stay
// held for the caller's report.
int RunTest(RunContext* run);

// The rate of a completed run, as zorbinel prints and logs it.
float RunRate(const RunContext& run);

// Writes "hh:mm:ss.mmm: text" and a line end to standard output, at the local time now.
void PrintTimestamped(const char* text);

// As PrintTimestamped, at the given wall-clock time.
void PrintTimestampedAt(time_t seconds, unsigned short milliseconds, const char* text);
