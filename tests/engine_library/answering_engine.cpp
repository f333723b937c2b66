// An engine library whose two entry points answer every call with a status of their own, so
// that a test sees which of them a program bound.
#include <cstdint>

#include "mkde/entry_point.h"

extern "C" {

[[gnu::visibility("default")]] uint16_t zorbinel_engine_entry(uint16_t, void*, void*, uint32_t*,
                                                              void*, uint8_t, int8_t) {
  return kStatusFileTableFull;
}

[[gnu::visibility("default")]] uint16_t answering_other_entry(uint16_t, void*, void*, uint32_t*,
                                                              void*, uint8_t, int8_t) {
  return kStatusPermissionError;
}

}  // extern "C"
