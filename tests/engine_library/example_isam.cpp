// Stands for an engine's client library whose entry point has another name and shape than
// Zorbinel's (docs/ENGINES.md wraps it in a few lines of C): a 16-bit data length, no key
// length, int operation, key number and status. It answers through the stand-in library.
#include <cstdint>

#include "mkde/entry_point.h"

extern "C" {

// libzorbinel-standin.so's entry point, the one symbol it exports.
uint16_t zorbinel_engine_entry(uint16_t operation, void* positionBlock, void* dataBuffer,
                               uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                               int8_t keyNumber);

[[gnu::visibility("default")]] int example_isam_call(int operation, void* position, void* data,
                                                     unsigned short* length, const char* key,
                                                     int keyNumber) {
  uint32_t wide = *length;
  uint16_t status =
      zorbinel_engine_entry(static_cast<uint16_t>(operation), position, data, &wide,
                            const_cast<char*>(key), kKeyLength, static_cast<int8_t>(keyNumber));
  *length = static_cast<unsigned short>(wide);
  return status;
}

}  // extern "C"
