/*
 * Runs one batch of each test type: each function repeats one iteration batchSize times and adds
 * one to *count for each iteration it completes. The engine batches reuse the process-wide
 * EngineRequest that PrepareRun filled. Before each call they set only the operation and, for
 * reads, the length and key number, so the name, key and data buffers stay as prepared. The
 * operating-system batches open the file by name in each iteration. A failed open is reported and
 * returns 1, which ends the run without counting that iteration; a failed read is reported where
 * its status is checked and is still counted.
 */
#include "driver/batches.h"

#include "console/console_output.h"
#include "driver/platform.h"
#include "engine/engine_binding.h"
#include "engine/engine_calls.h"
#include "engine/engine_request.h"

namespace {

// The two reads of OsOpenReadBatch come one after the other, so the second starts where the first
// stopped, at byte 512 when the first read filled its count. DataBuffer must hold at least
// kLargeRead bytes.
constexpr unsigned long kSmallRead = 512;
constexpr unsigned long kLargeRead = 16384;

int StepBatch(uint16_t operation, int batchSize, int64_t* count) {
  for (int i = 0; i < batchSize; ++i) {
    // The length is set again before each call because the engine writes back the length it
    // returned.
    EngineRequest.dataLength = kReadLength;
    EngineRequest.operation = operation;
    int status = CallEngine(&EngineRequest);
    if (status != 0) PrintError("Unable to Read File - Status %d\n", status);
    ++*count;
  }
  // Always 0: a failed step never ends the run.
  return 0;
}

}  // namespace

int OpenCloseBatch(const char*, int batchSize, int64_t* count) {
  for (int i = 0; i < batchSize; ++i) {
    // The length is left as the engine last wrote it back.
    EngineRequest.operation = kOpOpen;
    int status = CallEngine(&EngineRequest);
    if (status != 0) {
      PrintError("Unable to Open File - Status %d\n", status);
      return 1;
    }
    EngineRequest.operation = kOpClose;
    CallEngine(&EngineRequest);
    ++*count;
  }
  return 0;
}

int StepFirstBatch(const char*, int batchSize, int64_t* count) {
  return StepBatch(kOpStepFirst, batchSize, count);
}

int StepLastBatch(const char*, int batchSize, int64_t* count) {
  return StepBatch(kOpStepLast, batchSize, count);
}

int GetFirstBatch(const char*, int batchSize, int64_t* count) {
  for (int i = 0; i < batchSize; ++i) {
    EngineRequest.operation = kOpGetFirst;
    EngineRequest.keyNumber = 0;
    EngineRequest.dataLength = kReadLength;
    int status = CallEngine(&EngineRequest);
    if (status != 0) PrintError("Unable to Read File - Status %d\n", status);
    ++*count;
  }
  return 0;
}

// No trace, no message, the status unused.
int BtrvStepFirstBatch(const char*, int batchSize, int64_t* count) {
  EngineRequestBlock& request = EngineRequest;
  for (int i = 0; i < batchSize; ++i) {
    request.dataLength = kReadLength;
    request.operation = kOpStepFirst;
    BTRV(kOpStepFirst, request.positionBlock, request.dataBuffer, &request.dataLength,
         request.keyBuffer, request.keyNumber);
    ++*count;
  }
  return 0;
}

// Adapts the length as BTRV would, without calling it.
int EntryStepFirstBatch(const char*, int batchSize, int64_t* count) {
  EngineRequestBlock& request = EngineRequest;
  for (int i = 0; i < batchSize; ++i) {
    request.dataLength = kReadLength;
    request.operation = kOpStepFirst;
    uint32_t length = request.dataLength;
    EngineEntry(kOpStepFirst, request.positionBlock, request.dataBuffer, &length, request.keyBuffer,
                kKeyLength, 0);
    // The length that EngineEntry wrote back is stored in the request, where a BTRV call would
    // have left it for the next iteration.
    request.dataLength = static_cast<uint16_t>(length);
    ++*count;
  }
  return 0;
}

int OsOpenCloseBatch(const char* fileName, int batchSize, int64_t* count) {
  for (int i = 0; i < batchSize; ++i) {
    OsFileHandle file = OsOpenForReading(fileName);
    if (file == kInvalidOsFile) {
      PrintError("File Open Failed\r\n");
      return 1;
    }
    OsClose(file);
    ++*count;
  }
  return 0;
}

// The reads' results are not looked at: a short file still counts.
int OsOpenReadBatch(const char* fileName, int batchSize, int64_t* count) {
  for (int i = 0; i < batchSize; ++i) {
    OsFileHandle file = OsOpenForReading(fileName);
    if (file == kInvalidOsFile) {
      PrintError("File Open Failed\r\n");
      return 1;
    }
    OsRead(file, DataBuffer, kSmallRead);
    OsRead(file, DataBuffer, kLargeRead);
    OsClose(file);
    ++*count;
  }
  return 0;
}
