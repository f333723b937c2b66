/*
 * Builds and drives one run. InitRun and SetTestType take the row and batch size from the
 * test-type table, PrepareRun points the shared EngineRequest at the run's key buffer and
 * DataBuffer, and RunTest times batches against the run clock. PrepareRun must come before any
 * batch, since every batch calls the engine through that request block. Standard output is handed
 * on before anything that may wait, and held again around the closing lines.
 */
#include "driver/run.h"

#include <cstdio>
#include <cstring>

#include "console/console_output.h"
#include "driver/histogram.h"
#include "driver/platform.h"
#include "driver/rate.h"
#include "driver/run_settings.h"
#include "engine/engine_binding.h"
#include "engine/engine_calls.h"

namespace {

void CopyName(char* destination, const char* name) {
  snprintf(destination, kFileNameSize, "%s", name);
}

int RunIterations(const RunContext& run, int iterations, int64_t* count) {
  // A number outside the table gives a null row, so the first batch of such a run fails here and
  // RunTest returns 1.
  if (run.type == nullptr || run.type->batch == nullptr) {
    PrintError("An invalid test type (%d) was specified.\r\n", run.testType);
    return 1;
  }
  return run.type->batch(run.fileName, iterations, count);
}

// Batches until the run time has passed; the clock is read only between batches (twice with
// the histogram). Returns 1 when an iteration ended the run.
int RunBatchesFor(RunContext* run, int64_t* iterations) {
  // A run time of 0 or less runs no batch and completes with a count of 0.
  if (run->runTime <= 0) return 0;
  for (;;) {
    int64_t batchStart = HistogramEnabled ? RunClockMs() : 0;
    if (RunBatch(*run, iterations) != 0) return 1;
    int64_t now = RunClockMs();
    if (HistogramEnabled) RecordBatchTime(now - batchStart);
    // With a run time of 10, the loop ends at the first check made 10000 ms or more after the
    // start, so the run goes past its run time by up to one batch.
    if (WholeSecondsBetween(run->startTime, now) >= run->runTime) return 0;
  }
}

}  // namespace

void InitRun(RunContext* run, int testType, const char* fileName, int runTime) {
  *run = RunContext{};
  SetTestType(run, testType);
  run->fileName = fileName;
  run->runTime = runTime;
}

void SetTestType(RunContext* run, int testType) {
  run->testType = testType;
  run->type = FindTestType(testType);
  run->batchSize = BatchSizeOf(testType);
}

int BindRunEngine(RunContext* run) {
  if (BindEngine() != 0) return 1;
  run->engineBound = true;
  return 0;
}

int PrepareRun(RunContext* run) {
  CopyName(run->keyBuffer, run->fileName);
  CopyName(EngineRequest.fileName, run->fileName);
  EngineRequest.dataLength = 0;
  EngineRequest.keyNumber = 0;
  EngineRequest.keyBuffer = run->keyBuffer;
  EngineRequest.dataBuffer = DataBuffer;

  // Opened once, before the run; the Reset after the run releases it.
  if (run->type == nullptr || !run->type->opensBeforeRun) return 0;
  EngineRequest.operation = kOpOpen;
  int status = CallEngine(&EngineRequest);
  if (status != 0) {
    PrintError("Unable to Open File - Status %d\n", status);
    return 1;
  }
  return 0;
}

int RunBatch(const RunContext& run, int64_t* count) {
  return RunIterations(run, run.batchSize, count);
}

int RunIteration(const RunContext& run, int64_t* count) {
  return RunIterations(run, 1, count);
}

int RunTest(RunContext* run) {
  HandOnStandardOutput();  // the announcements, before the open, which may wait
  if (PrepareRun(run) != 0) return 1;

  int64_t iterations = 0;
  if (HistogramEnabled) ClearHistogram();
  HoldStandardOutput();
  PrintTimestamped("Starting...");
  HandOnStandardOutput();  // nothing printed waits in the buffer while the batches run
  // Read after the hand-on, so writing out the earlier lines is not timed.
  run->startTime = RunClockMs();
  if (RunBatchesFor(run, &iterations) != 0) return 1;

  HoldStandardOutput();  // until the caller has printed its report
  PrintTimestamped("Ending...");
  // Read after the loop's last clock check, so this interval is slightly longer than the one the
  // stop test measured.
  run->endTime = RunClockMs();
  run->count = iterations;
  if (HistogramEnabled) PrintHistogram(run->batchSize);
  return 0;
}

float RunRate(const RunContext& run) {
  return RateOf(run.count, run.startTime, run.endTime);
}

void PrintTimestamped(const char* text) {
  time_t seconds = 0;
  unsigned short milliseconds = 0;
  WallClockNow(&seconds, &milliseconds);
  PrintTimestampedAt(seconds, milliseconds, text);
}

void PrintTimestampedAt(time_t seconds, unsigned short milliseconds, const char* text) {
  struct tm local;
  // A time that cannot be converted prints as 00:00:00.
  if (!ToLocalTime(seconds, &local)) memset(&local, 0, sizeof local);
  char clock[16];
  strftime(clock, sizeof clock, "%H:%M:%S", &local);
  // %.3hu pads the milliseconds to three digits, so 7 prints as 007.
  printf("%.8s.%.3hu: %s\n", clock, milliseconds, text);
}
