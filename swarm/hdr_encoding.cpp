/*
 * Builds HdrHistogram's V2 compressed form from counts already encoded, and base64 for the
 * interval log. CompressHistogram lays the 40-byte header and the counts in one plain buffer,
 * compresses it with zlib and puts an 8-byte header of its own in front; Base64 turns the bytes
 * into text.
 */
#include "swarm/hdr_encoding.h"

#include <zlib.h>

#include <cstring>

#include "swarm/latency_histogram.h"

namespace {

constexpr size_t kHeaderSize = 40;

// Most significant byte first: 0x01020304 in 4 bytes becomes 01 02 03 04.
void PutBigEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    at[i] = static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
}

}  // namespace

bool CompressHistogram(const uint8_t* counts, size_t countsSize, std::vector<uint8_t>* out) {
  std::vector<uint8_t> plain(kHeaderSize + countsSize);
  uint8_t* header = plain.data();
  const double ratio = 1.0;  // integer values are the values: nanoseconds
  uint64_t ratioBits = 0;
  // The double's bit pattern, copied as an integer, so it goes out big-endian like the other
  // fields.
  std::memcpy(&ratioBits, &ratio, sizeof ratioBits);
  PutBigEndian(header, kHdrEncodingCookie, 4);
  PutBigEndian(header + 4, countsSize, 4);
  PutBigEndian(header + 8, 0, 4);  // normalizing index offset
  PutBigEndian(header + 12, kSignificantDigits, 4);
  PutBigEndian(header + 16, kLowestDiscernibleNs, 8);
  PutBigEndian(header + 24, kHighestTrackableNs, 8);
  PutBigEndian(header + 32, ratioBits, 8);
  if (countsSize > 0) std::memcpy(header + kHeaderSize, counts, countsSize);

  uLongf room = compressBound(static_cast<uLong>(plain.size()));
  // The first 8 bytes are kept for the outer header, written after compression once the stream's
  // length is known.
  out->assign(8 + room, 0);
  if (compress(out->data() + 8, &room, plain.data(), static_cast<uLong>(plain.size())) != Z_OK) {
    return false;
  }
  // compress has set room to the stream's real length.
  out->resize(8 + room);
  PutBigEndian(out->data(), kHdrCompressedCookie, 4);
  PutBigEndian(out->data() + 4, room, 4);
  return true;
}

std::string Base64(const uint8_t* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Each 3 input bytes become 4 characters; 5 bytes become 8.
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    size_t left = size - i;
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (left > 2) group |= data[i + 2];
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    // A last group of one byte gives two characters and "==", of two bytes three and "=".
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}
