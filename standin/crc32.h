// The checksum of the data file's pages and header. Two implementations give the same values:
// crc32_isal.cpp (ISA-L's, which uses the processor's carry-less multiply) and
// crc32_portable.cpp (table-driven C++); standin/CMakeLists.txt builds one of them.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (reflected polynomial 0xEDB88320, initial value and final xor 0xFFFFFFFF), the one
// of zlib and gzip.
uint32_t Crc32(const void* bytes, size_t count);
