/*
 * Encodes and decodes message bytes through two cursors. PutInt writes a 64-bit value as eight
 * bytes, lowest byte first. PutText and PutBytes put that count before their content. The Take
 * functions read the same layout back through a WireReader. Its failed flag sticks, so after one
 * short read every later Take gives 0 or empty, and the caller can check once with ReadWhole.
 */
#include "swarm/wire.h"

namespace {

constexpr int kIntBytes = 8;

}  // namespace

void PutInt(WireWriter* writer, int64_t value) {
  // Unsigned, so the shift brings in zeros and a negative value round-trips: -1 goes out as eight
  // 0xff bytes.
  auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < kIntBytes; ++i) {
    writer->bytes.push_back(static_cast<char>(bits & 0xff));
    bits >>= 8;
  }
}

void PutText(WireWriter* writer, const std::string& text) {
  PutInt(writer, static_cast<int64_t>(text.size()));
  writer->bytes.insert(writer->bytes.end(), text.begin(), text.end());
}

void PutBytes(WireWriter* writer, const std::vector<uint8_t>& bytes) {
  PutInt(writer, static_cast<int64_t>(bytes.size()));
  writer->bytes.insert(writer->bytes.end(), bytes.begin(), bytes.end());
}

WireReader ReaderOf(const std::vector<char>& bytes) {
  WireReader reader;
  reader.data = bytes.data();
  reader.size = bytes.size();
  return reader;
}

int64_t TakeInt(WireReader* reader) {
  // Compares against what is left rather than adding to at, which never passes size, so nothing
  // wraps.
  if (reader->failed || reader->size - reader->at < kIntBytes) {
    reader->failed = true;
    return 0;
  }
  uint64_t bits = 0;
  // Walks from the last byte down, shifting each earlier one higher: bytes 01 00 00 00 00 00 00 00
  // give 1.
  for (int i = kIntBytes - 1; i >= 0; --i) {
    bits =
        (bits << 8) | static_cast<unsigned char>(reader->data[reader->at + static_cast<size_t>(i)]);
  }
  reader->at += kIntBytes;
  return static_cast<int64_t>(bits);
}

std::string TakeText(WireReader* reader) {
  int64_t length = TakeInt(reader);
  // A length with its top bit set reads as negative and is refused, as is one longer than the
  // remaining bytes.
  if (reader->failed || length < 0 || static_cast<uint64_t>(length) > reader->size - reader->at) {
    reader->failed = true;
    return std::string();
  }
  std::string text(reader->data + reader->at, static_cast<size_t>(length));
  reader->at += static_cast<size_t>(length);
  return text;
}

std::vector<uint8_t> TakeBytes(WireReader* reader) {
  // Same layout as text, so a failed read gives an empty vector.
  std::string text = TakeText(reader);
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool ReadWhole(const WireReader& reader) {
  // Trailing unread bytes also count as failure, so a message longer than expected is refused.
  return !reader.failed && reader.at == reader.size;
}
