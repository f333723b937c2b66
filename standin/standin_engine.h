// The stand-in engine's entry point: the same seven arguments as the engine client library's.
#pragma once

#include <cstdint>

#include "mkde/entry_point.h"

extern "C" uint16_t ENGINE_CALL StandInEngineCall(uint16_t operation, void* positionBlock,
                                                  void* dataBuffer, uint32_t* dataLength,
                                                  void* keyBuffer, uint8_t keyLength,
                                                  int8_t keyNumber);
