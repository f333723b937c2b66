// The timed run: one test type against one file, in batches, for a number of seconds. Its
// pieces (set-up, one batch, the time-stamped lines) are apart so that other programs can run
// batches their own way.
#pragma once

#include <cstdint>
#include <ctime>

// Fills the EngineRequest for a run against fileName: its name in keyBuffer (the caller's
// storage of kFileNameSize bytes, which must outlive the run) and in the request, zero length
// and key number, the DataBuffer. For the types that open the file before the run, opens it
// through CallEngine. Returns 0, or 1 after writing "Unable to Open File - Status %d".
int PrepareRun(int testType, const char* fileName, char* keyBuffer);

// Runs one batch of batchSize iterations and adds those that did not end the run to count.
// Returns 0, or 1 when an iteration ended the run or the type has none (after writing why).
int RunBatch(int testType, const char* fileName, int batchSize, int64_t* count);

// Iterations between two readings of the clock.
int BatchSizeOf(int testType);

// Runs the test type for at least runTime seconds of the run clock. Hands back the start time
// at once, and the end time and iteration count when the run completes. Returns 0 when the
// run completed, 1 when it was stopped (after writing why to standard error).
int RunTest(int testType, const char* fileName, int runTime, int64_t* startTime, int64_t* endTime,
            int64_t* count);

// Writes "hh:mm:ss.mmm: text" and a line end to standard output, at the local time now.
void PrintTimestamped(const char* text);

// As PrintTimestamped, at the given wall-clock time.
void PrintTimestampedAt(time_t seconds, unsigned short milliseconds, const char* text);
