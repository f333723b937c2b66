// The stand-in engine as a shared library, libzorbinel-standin.so: the one symbol it exports is
// its entry point, under the name that a program looks for unless told another
// (kEngineEntrySymbol). Everything else in the library is hidden.
#include <cstdint>

#include "mkde/entry_point.h"
#include "standin/standin_engine.h"

extern "C" [[gnu::visibility("default")]] uint16_t ENGINE_CALL
zorbinel_engine_entry(uint16_t operation, void* positionBlock, void* dataBuffer,
                      uint32_t* dataLength, void* keyBuffer, uint8_t keyLength, int8_t keyNumber) {
  return StandInEngineCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                           keyNumber);
}

namespace {

constexpr bool SameName(const char* left, const char* right) {
  while (*left != '\0' && *left == *right) {
    ++left;
    ++right;
  }
  return *left == *right;
}

// The programs look for the name the library exports.
static_assert(SameName(kEngineEntrySymbol, "zorbinel_engine_entry"));

}  // namespace
