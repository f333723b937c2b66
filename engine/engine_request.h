// The one request block of every engine call, and the buffer that receives records.
#pragma once

#include <cstdint>

#include "mkde/entry_point.h"

constexpr int kFileNameSize = 256;
constexpr long kDataBufferSize = 260000;

struct EngineRequestBlock {
  uint16_t operation;
  unsigned char positionBlock[kPositionBlockSize];  // the engine's; never looked inside
  void* dataBuffer;
  uint16_t dataLength;  // in: bytes offered; out: bytes the engine returned
  void* keyBuffer;
  int16_t keyNumber;
  char fileName[kFileNameSize];  // used only in messages
};

// Exactly one request block exists; every engine call of the process goes through it.
extern EngineRequestBlock EngineRequest;

// Receives engine records and the operating-system reads; its contents are never examined.
// It starts on a cache line: the kernel copies a read into a buffer that does not so much
// more slowly that type 12 (16,896 bytes read an iteration) lost about 5 % of its rate.
constexpr int kDataBufferAlignment = 64;
alignas(kDataBufferAlignment) extern unsigned char DataBuffer[kDataBufferSize];
