#include "engine/engine_calls.h"

#include <cstdio>

#include "console/console_output.h"
#include "engine/engine_binding.h"

int TraceEngineCalls;

namespace {

void ReportStatus(int status, const EngineRequestBlock* request) {
  switch (status) {
    case kStatusSuccess:
    case kStatusFileNotOpen:
    case kStatusKeyNotFound:
    case kStatusDuplicateKey:
    case kStatusEndOfFile:
    case kStatusFileNotFound:
    case kStatusDataBufferTooShort:
      return;  // conditions the callers judge for themselves
    case kStatusIoError:
    case kStatusCorruptRecord:
      PrintError("Data File Corruption (Status 2) Detected!\n");
      return;
    case kStatusNotDataFile:
      PrintError("%s: Not a Btrieve File\n", request->fileName);
      return;
    default:
      PrintError("Btrieve Error %d: Operation=%d, File=%s\n", status, request->operation,
                 request->fileName);
      return;
  }
}

}  // namespace

uint16_t BTRV(uint16_t operation, void* positionBlock, void* dataBuffer, uint16_t* dataLength,
              void* keyBuffer, int keyNumber) {
  uint32_t length = dataLength != nullptr ? *dataLength : 0;
  uint16_t status = EngineEntry(operation, positionBlock, dataBuffer, &length, keyBuffer,
                                kKeyLength, static_cast<int8_t>(keyNumber));
  if (dataLength != nullptr) *dataLength = static_cast<uint16_t>(length);
  return status;
}

int CallEngine(EngineRequestBlock* request) {
  // Each part of the trace goes out as it is printed: the last line shows the call a hung or
  // interrupted run was in.
  if (TraceEngineCalls) {
    PrintTrace("Op: %d, Buflen: %d, KeyNum: %d ", request->operation, request->dataLength,
               request->keyNumber);
  }
  int status =
      static_cast<int16_t>(BTRV(request->operation, request->positionBlock, request->dataBuffer,
                                &request->dataLength, request->keyBuffer, request->keyNumber));
  if (TraceEngineCalls) PrintTrace("Status: %d\n", status);
  // Status 0, the answer to every call of a healthy run, has nothing to report.
  if (status != kStatusSuccess) ReportStatus(status, request);
  return status;
}

int ResetEngine() {
  EngineRequest.keyNumber = 0;
  EngineRequest.keyBuffer = nullptr;
  EngineRequest.operation = kOpReset;
  return CallEngine(&EngineRequest);
}
