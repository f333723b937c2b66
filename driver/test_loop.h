// The timed test loop: one test type against one file, in batches, for a number of seconds.
#pragma once

#include <cstdint>
#include <ctime>

// Runs the test type for at least runTime seconds of the run clock. Hands back the start time
// at once, and the end time and iteration count when the run completes. Returns 0 when the
// run completed, 1 when it was stopped (after writing why to standard error).
int RunTest(int testType, const char* fileName, int runTime, int64_t* startTime, int64_t* endTime,
            int64_t* count);

// A run's set-up: fills the EngineRequest with the file name (keyBuffer is the caller's
// kFileNameSize bytes, living for the whole run) and, for types 2 to 9, opens the file. Returns
// 0, or 1 after "Unable to Open File - Status %d".
int PrepareRun(int testType, const char* fileName, char* keyBuffer);

// One batch of batchSize iterations of the test type; adds the iterations that did not end the
// run to count. Returns 0, or 1 when an iteration ended the run (after writing why).
int RunBatch(int testType, const char* fileName, int batchSize, int64_t* count);

// Iterations between two readings of the clock.
int BatchSizeOf(int testType);

// Writes "hh:mm:ss.mmm: text" and a line end to standard output, at the local time now.
void PrintTimestamped(const char* text);

// As PrintTimestamped, at the given wall-clock time.
void PrintTimestampedAt(time_t seconds, unsigned short milliseconds, const char* text);
