/*
 * Defines the single shared request block and the aligned record buffer.
 */
#include "engine/engine_request.h"

EngineRequestBlock EngineRequest;
alignas(kDataBufferAlignment) unsigned char DataBuffer[kDataBufferSize];
