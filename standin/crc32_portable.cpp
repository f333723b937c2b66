// The CRC-32 of pages where no accelerated library is at hand (the Windows cross build, or a
// build without ISA-L): portable C++, the same values as crc32_isal.cpp.
#include "standin/crc32.h"
#include "standin/data_format.h"

namespace {

// Slicing-by-8: entries[0] is the classic byte-at-a-time table; entries[k][b] is the CRC of
// byte b followed by k zero bytes, so that eight bytes fold into the CRC with eight lookups
// in place of eight dependent steps. Built by the compiler: no start-up cost, no order of
// initialisation to get wrong.
constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

struct Crc32Tables {
  uint32_t entries[8][256];
};

constexpr Crc32Tables MakeCrc32Tables() {
  Crc32Tables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
    }
    tables.entries[0][byte] = value;
  }
  for (int slice = 1; slice < 8; ++slice) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t previous = tables.entries[slice - 1][byte];
      tables.entries[slice][byte] = (previous >> 8) ^ tables.entries[0][previous & 0xFF];
    }
  }
  return tables;
}

constexpr Crc32Tables kCrc32Tables = MakeCrc32Tables();

}  // namespace

uint32_t Crc32(const void* bytes, size_t count) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  const auto& t = kCrc32Tables.entries;
  uint32_t crc = 0xFFFFFFFFu;
  // The words are assembled from bytes, so neither the host's byte order nor the alignment
  // of `bytes` matters.
  for (; count >= 8; at += 8, count -= 8) {
    uint32_t low = LoadU32(at) ^ crc;
    uint32_t high = LoadU32(at + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
  }
  for (; count > 0; ++at, --count) crc = t[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
