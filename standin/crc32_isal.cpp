// The CRC-32 of pages by ISA-L, which picks the fastest code the processor runs (carry-less
// multiply where it has it) at its first call. Its gzip-reflected CRC is the same CRC-32 as
// crc32_portable.cpp's.
#include <isa-l/crc.h>

#include "standin/crc32.h"

uint32_t Crc32(const void* bytes, size_t count) {
  // ISA-L's length is 64 bits wide; its initial value 0 stands for the usual all-ones start.
  return crc32_gzip_refl(0, static_cast<const unsigned char*>(bytes), count);
}
