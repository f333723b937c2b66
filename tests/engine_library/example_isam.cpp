// Stands for an engine's client library whose entry point has another name and shape than
// Zorbinel's (docs/ENGINES.md wraps it in a few lines of C): a 16-bit data length, no key
// length, int operation, key number and status. It answers through the stand-in's library,
// which it loads itself: linked, its call of zorbinel_engine_entry would reach the adapter's.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "mkde/entry_point.h"

namespace {

EngineEntryPoint StandInEntry() {
  static const EngineEntryPoint entry = [] {
    void* library = dlopen(STANDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* symbol = library != nullptr ? dlsym(library, kEngineEntrySymbol) : nullptr;
    if (symbol == nullptr) abort();
    return reinterpret_cast<EngineEntryPoint>(symbol);
  }();
  return entry;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] int example_isam_call(int operation, void* position,
                                                                void* data, unsigned short* length,
                                                                const char* key, int keyNumber) {
  uint32_t wide = *length;
  uint16_t status =
      StandInEntry()(static_cast<uint16_t>(operation), position, data, &wide,
                     const_cast<char*>(key), kKeyLength, static_cast<int8_t>(keyNumber));
  *length = static_cast<unsigned short>(wide);
  return status;
}
