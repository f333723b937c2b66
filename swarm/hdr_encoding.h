// A histogram in HdrHistogram's "V2 compressed" encoding, the form an interval log holds in
// base64: a zlib stream of the V2 encoding (a 40-byte header naming the layout, then the
// counts of count_encoding.h), behind an 8-byte header of its own. Every number big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Cookies of the V2 encoding and of its compressed form.
constexpr uint32_t kHdrEncodingCookie = 0x1c849313;
constexpr uint32_t kHdrCompressedCookie = 0x1c849314;

// The V2 encoding of encoded counts (count_encoding.h) in the latency histogram's layout,
// compressed, in *out (replaced). False when zlib fails.
bool CompressHistogram(const uint8_t* counts, size_t countsSize, std::vector<uint8_t>* out);

// Standard base64 (RFC 4648, with padding), as the interval log's histogram field.
std::string Base64(const uint8_t* data, size_t size);
