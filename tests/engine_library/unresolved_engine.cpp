// An engine library that needs a function no library defines: loading it must fail at once,
// not at its first call.
#include <cstdint>

#include "mkde/entry_point.h"

extern "C" {

uint16_t zorbinel_test_absent_function();

[[gnu::visibility("default")]] uint16_t zorbinel_engine_entry(uint16_t, void*, void*, uint32_t*,
                                                              void*, uint8_t, int8_t) {
  return zorbinel_test_absent_function();
}

}  // extern "C"
