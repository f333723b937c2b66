// The bytes of the messages between rank 0 and the other ranks: 64-bit integers, little-endian
// whatever the host, and texts with their length first. A reader checks every length against
// what is left, so a short or damaged message is refused instead of read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WireWriter {
  std::vector<char> bytes;
};

void PutInt(WireWriter* writer, int64_t value);
void PutText(WireWriter* writer, const std::string& text);
void PutBytes(WireWriter* writer, const std::vector<uint8_t>& bytes);

struct WireReader {
  const char* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool failed = false;  // set by the first read past the end; later reads give 0 and ""
};

WireReader ReaderOf(const std::vector<char>& bytes);
int64_t TakeInt(WireReader* reader);
std::string TakeText(WireReader* reader);
std::vector<uint8_t> TakeBytes(WireReader* reader);

// True when every byte was read and no read failed.
bool ReadWhole(const WireReader& reader);
