// HdrHistogram's encoding of a histogram's counts (the payload of its V2 format), which also
// keeps the swarm's timelines compact. Counts go in bucket order, from bucket 0 to the last
// bucket that is not empty, each as a ZigZag LEB128 number of at most 9 bytes (the first 8
// bytes carry 7 bits each, a 9th all 8 of the rest); a run of two or more empty buckets is
// one negative number, minus its length. A histogram of a few hundred busy buckets takes a few
// hundred bytes to a couple of kilobytes, whatever the layout's 5,248 buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swarm/latency_histogram.h"

// One number. PutZigZagAt writes it at `at` (room for 9 bytes) and returns the end;
// GetZigZag moves *at past it, and is false when the bytes end inside it.
void PutZigZag(std::vector<uint8_t>* out, int64_t value);
uint8_t* PutZigZagAt(uint8_t* at, int64_t value);
bool GetLongZigZag(const uint8_t** at, const uint8_t* end, int64_t* value);
inline bool GetZigZag(const uint8_t** at, const uint8_t* end, int64_t* value) {
  // Most numbers of a histogram (small counts, short runs) take one byte.
  if (*at < end && **at < 0x80) {
    uint8_t bits = *(*at)++;
    *value = static_cast<int64_t>(bits >> 1) ^ -static_cast<int64_t>(bits & 1);
    return true;
  }
  return GetLongZigZag(at, end, value);
}

// Appends histogram's counts, up to the bucket of its maximum (the largest value counted).
void EncodeCounts(const LatencyHistogram& histogram, std::vector<uint8_t>* out);

// The same counts at the start of *room, which grows when too small and is never cleared, so
// that a room used again costs nothing; returns their length.
size_t EncodeCountsInto(const LatencyHistogram& histogram, std::vector<uint8_t>* room);

// Adds encoded counts to into's counts (into's maximum is the caller's). False, with into
// unchanged, when the bytes are damaged, hold a count above 2^63 - 1 or name a bucket beyond
// the layout.
bool AddEncodedCounts(const uint8_t* data, size_t size, LatencyHistogram* into);

// Checks encoded counts as AddEncodedCounts would read them, and adds up their total.
bool CheckEncodedCounts(const uint8_t* data, size_t size, uint64_t* total);

// The encoded sum of two encoded count lists, bucket by bucket, at the start of *room (as
// EncodeCountsInto), without a full histogram: the cost follows the buckets that are not
// empty. Returns its length. Both lists must have passed CheckEncodedCounts.
size_t MergeEncodedCounts(const uint8_t* first, size_t firstSize, const uint8_t* second,
                          size_t secondSize, std::vector<uint8_t>* room);
