/*
 * Runs one test type for a set number of seconds by consulting the test-type table. PrepareRun
 * fills the shared EngineRequest and opens the file for the types flagged to open before the run.
 * RunTest then calls RunBatch over and over, reading the run clock only between batches, and stops
 * once the elapsed whole seconds reach runTime. The request's key buffer is RunTest's own stack
 * array, which lives through the whole run.
 */
#include "driver/timed_run.h"

#include <cstdio>
#include <cstring>

#include "console/console_output.h"
#include "driver/histogram.h"
#include "driver/platform.h"
#include "driver/run_settings.h"
#include "driver/test_types.h"
#include "engine/engine_calls.h"
#include "engine/engine_request.h"

namespace {

constexpr int kDefaultBatchSize = 1000;  // for a type outside the table

// snprintf cuts a longer name to kFileNameSize - 1 bytes and terminates it; destination must hold
// kFileNameSize bytes.
void CopyName(char* destination, const char* name) {
  snprintf(destination, kFileNameSize, "%s", name);
}

// Whole seconds between two clock readings, as the stop test counts them: in single
// precision, cut toward zero.
int64_t WholeSecondsBetween(int64_t startMs, int64_t nowMs) {
  // For example, 2,999 ms gives 2.999, which is cut to 2, so a 3-second run takes one more batch.
  float seconds = static_cast<float>(nowMs - startMs) / 1000.0F;
  return static_cast<int64_t>(seconds);
}

}  // namespace

int PrepareRun(int testType, const char* fileName, char* keyBuffer) {
  CopyName(keyBuffer, fileName);
  CopyName(EngineRequest.fileName, fileName);
  EngineRequest.dataLength = 0;
  EngineRequest.keyNumber = 0;
  EngineRequest.keyBuffer = keyBuffer;
  EngineRequest.dataBuffer = DataBuffer;

  // Opened once, before the run; the Reset after the run releases it.
  const TestType* type = FindTestType(testType);
  // Numbers outside the table open nothing here; they reach RunBatch and stop there as invalid.
  if (type == nullptr || !type->opensBeforeRun) return 0;
  EngineRequest.operation = kOpOpen;
  int status = CallEngine(&EngineRequest);
  if (status != 0) {
    PrintError("Unable to Open File - Status %d\n", status);
    return 1;
  }
  return 0;
}

int RunBatch(int testType, const char* fileName, int batchSize, int64_t* count) {
  const TestType* type = FindTestType(testType);
  // Rows without a batch function (0, 7 to 10, 13) are reported the same way as numbers outside
  // the table.
  if (type == nullptr || type->batch == nullptr) {
    PrintError("An invalid test type (%d) was specified.\r\n", testType);
    return 1;
  }
  return type->batch(fileName, batchSize, count);
}

int BatchSizeOf(int testType) {
  const TestType* type = FindTestType(testType);
  return type != nullptr ? type->batchSize : kDefaultBatchSize;
}

// A runTime of 0 or less runs no batch: the clock is read twice back to back and count is 0. A
// batch that ends the run returns 1 at once, leaving endTime and count unset and printing no
// histogram.
int RunTest(int testType, const char* fileName, int runTime, int64_t* startTime, int64_t* endTime,
            int64_t* count) {
  char keyBuffer[kFileNameSize];
  if (PrepareRun(testType, fileName, keyBuffer) != 0) return 1;

  int64_t iterations = 0;
  int batchSize = BatchSizeOf(testType);
  if (HistogramEnabled) ClearHistogram();
  PrintTimestamped("Starting...");
  int64_t start = RunClockMs();
  *startTime = start;

  if (runTime > 0) {
    for (;;) {
      // The clock is read before a batch only when histograms are on, so a plain run reads it once
      // per batch.
      int64_t batchStart = HistogramEnabled ? RunClockMs() : 0;
      if (RunBatch(testType, fileName, batchSize, &iterations) != 0) return 1;
      int64_t now = RunClockMs();
      if (HistogramEnabled) RecordBatchTime(now - batchStart);
      if (WholeSecondsBetween(start, now) >= runTime) break;
    }
  }

  PrintTimestamped("Ending...");
  *endTime = RunClockMs();
  *count = iterations;
  if (HistogramEnabled) PrintHistogram(batchSize);
  return 0;
}

void PrintTimestamped(const char* text) {
  time_t seconds = 0;
  unsigned short milliseconds = 0;
  WallClockNow(&seconds, &milliseconds);
  PrintTimestampedAt(seconds, milliseconds, text);
}

void PrintTimestampedAt(time_t seconds, unsigned short milliseconds, const char* text) {
  struct tm local;
  // When the conversion fails, the zeroed struct prints as 00:00:00 instead of leaving the fields
  // unset.
  if (!ToLocalTime(seconds, &local)) memset(&local, 0, sizeof local);
  char clock[16];
  strftime(clock, sizeof clock, "%H:%M:%S", &local);
  // %.3hu pads the milliseconds to three digits, so 7 prints as 007.
  printf("%.8s.%.3hu: %s\n", clock, milliseconds, text);
}
