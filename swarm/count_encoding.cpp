/*
 * Encodes latency histogram counts as a stream of ZigZag variable-length numbers, checks and adds
 * such streams, and merges two of them without expanding either. CountCursor and NextBucket are
 * the one reader: each call passes runs of empty buckets and zero counts and yields the next
 * non-empty bucket, the end, or damage. CheckEncodedCounts, AddEncodedCounts and
 * MergeEncodedCounts all read through it. The writers share PutZigZagAt, and EncodeCountsInto and
 * MergeEncodedCounts first size the caller's buffer for the worst case, so no single write checks
 * bounds.
 */
#include "swarm/count_encoding.h"

namespace {

constexpr uint64_t kBuckets = kLatencyBuckets;
// The most bytes one number takes: 8 bytes of 7 bits each, then a 9th carrying 8, for 64 bits.
constexpr size_t kLongestNumber = 9;

// Walks encoded counts bucket by bucket, handing out the buckets that are not empty.
struct CountCursor {
  const uint8_t* at;
  const uint8_t* end;
  uint64_t index;  // the bucket the next number describes
};

// Callers go on reading only on kStepBucket; both kStepEnd and kStepDamaged stop a loop.
enum Step { kStepEnd, kStepBucket, kStepDamaged };

// Inlined into its loops: it runs once per bucket of every merge.
[[gnu::always_inline]] inline Step NextBucket(CountCursor* cursor, uint64_t* index,
                                              uint64_t* count) {
  while (cursor->at < cursor->end) {
    int64_t value = 0;
    // A number cut off by the end of the bytes counts as damage.
    if (!GetZigZag(&cursor->at, cursor->end, &value)) return kStepDamaged;
    if (value < 0) {
      // -(value + 1) + 1 is the run's length, without overflow for the lowest int64.
      uint64_t run = static_cast<uint64_t>(-(value + 1)) + 1;
      // index never exceeds kBuckets, because it grows by at most the buckets left or by 1 below
      // kBuckets, so this subtraction cannot wrap.
      if (run > kBuckets - cursor->index) return kStepDamaged;
      cursor->index += run;
      continue;
    }
    if (cursor->index >= kBuckets) return kStepDamaged;
    uint64_t bucket = cursor->index++;
    // A zero count stands for one empty bucket (PutEmptyRun writes it so): the bucket is passed
    // but not reported.
    if (value == 0) continue;
    *index = bucket;
    *count = static_cast<uint64_t>(value);
    return kStepBucket;
  }
  return kStepEnd;
}

// A lone empty bucket is written as a zero count, and two or more as minus the length (5 empty
// buckets as -5). No empty buckets writes nothing.
uint8_t* PutEmptyRun(uint8_t* at, uint64_t length) {
  if (length == 1) return PutZigZagAt(at, 0);
  if (length > 1) return PutZigZagAt(at, -static_cast<int64_t>(length));
  return at;
}

uint8_t* PutCount(uint8_t* at, uint64_t count) {
  // A count beyond 2^63 - 1 (no run comes near) stays at the largest that encodes.
  constexpr uint64_t kLargest = static_cast<uint64_t>(INT64_MAX);
  return PutZigZagAt(at, static_cast<int64_t>(count < kLargest ? count : kLargest));
}

// Grows only, never shrinks, and returns the start; callers write at most size bytes from it.
uint8_t* RoomFor(std::vector<uint8_t>* room, size_t size) {
  if (room->size() < size) room->resize(size);
  return room->data();
}

}  // namespace

// ZigZag makes small values of either sign small (0→0, -1→1, 1→2), then LEB128 writes 7 bits per
// byte with the high bit set while more follow. For example 300 gives bits 600, written as 0xD8
// then 0x04.
uint8_t* PutZigZagAt(uint8_t* at, int64_t value) {
  // value >> 63 is all ones for a negative value and zero otherwise, so the XOR flips the bits of
  // negatives only.
  uint64_t bits = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  for (int i = 0; i < 8; ++i) {
    if (bits < 0x80) {
      *at++ = static_cast<uint8_t>(bits);
      return at;
    }
    *at++ = static_cast<uint8_t>((bits & 0x7f) | 0x80);
    bits >>= 7;
  }
  *at++ = static_cast<uint8_t>(bits);  // the 9th byte holds the last 8 bits whole
  return at;
}

void PutZigZag(std::vector<uint8_t>* out, int64_t value) {
  uint8_t number[kLongestNumber];
  out->insert(out->end(), number, PutZigZagAt(number, value));
}

// The slow path of GetZigZag. *at moves only on success, so a number cut off leaves the position
// where it was.
bool GetLongZigZag(const uint8_t** at, const uint8_t* end, int64_t* value) {
  const uint8_t* next = *at;
  uint64_t bits = 0;
  for (int i = 0; i < 9; ++i) {
    if (next == end) return false;
    uint64_t byte = *next++;
    // The 9th byte has no continuation bit: all 8 of its bits land at bit 56.
    if (i == 8) {
      bits |= byte << 56;
      break;
    }
    bits |= (byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) break;
  }
  *at = next;
  *value = static_cast<int64_t>(bits >> 1) ^ -static_cast<int64_t>(bits & 1);
  return true;
}

// Only buckets up to the maximum's are written, and a run is written only before a count, so the
// encoding never ends in empty buckets.
size_t EncodeCountsInto(const LatencyHistogram& histogram, std::vector<uint8_t>* room) {
  auto last = static_cast<size_t>(LatencyBucketOf(histogram.max));
  // A count and a run before it for every bucket at most.
  uint8_t* start = RoomFor(room, (last + 1) * 2 * kLongestNumber);
  uint8_t* at = start;
  uint64_t empty = 0;
  for (size_t i = 0; i <= last; ++i) {
    uint64_t count = histogram.counts[i];
    if (count == 0) {
      ++empty;
      continue;
    }
    at = PutEmptyRun(at, empty);
    empty = 0;
    at = PutCount(at, count);
  }
  return static_cast<size_t>(at - start);
}

void EncodeCounts(const LatencyHistogram& histogram, std::vector<uint8_t>* out) {
  std::vector<uint8_t> room;
  size_t size = EncodeCountsInto(histogram, &room);
  out->insert(out->end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(size));
}

bool CheckEncodedCounts(const uint8_t* data, size_t size, uint64_t* total) {
  // *total is written only when the whole stream reads cleanly.
  CountCursor cursor{data, data + size, 0};
  uint64_t index = 0;
  uint64_t count = 0;
  uint64_t sum = 0;
  Step step;
  while ((step = NextBucket(&cursor, &index, &count)) == kStepBucket) sum += count;
  if (step == kStepDamaged) return false;
  *total = sum;
  return true;
}

bool AddEncodedCounts(const uint8_t* data, size_t size, LatencyHistogram* into) {
  uint64_t total = 0;
  // A first full pass checks the whole stream, so that damage found late leaves into unchanged
  // rather than partly added.
  if (!CheckEncodedCounts(data, size, &total)) return false;
  CountCursor cursor{data, data + size, 0};
  uint64_t index = 0;
  uint64_t count = 0;
  while (NextBucket(&cursor, &index, &count) == kStepBucket) into->counts[index] += count;
  return true;
}

// Works like merging two sorted lists by bucket index. Unchecked input would stop at the damage,
// because NextBucket's damage ends that input's loop just as its end does.
size_t MergeEncodedCounts(const uint8_t* first, size_t firstSize, const uint8_t* second,
                          size_t secondSize, std::vector<uint8_t>* room) {
  // Each number read is a bucket or a run; each bucket written takes a count and a run.
  uint8_t* start = RoomFor(room, (firstSize + secondSize) * 2 * kLongestNumber);
  uint8_t* at = start;
  CountCursor a{first, first + firstSize, 0};
  CountCursor b{second, second + secondSize, 0};
  uint64_t aIndex = 0, aCount = 0, bIndex = 0, bCount = 0;
  bool aMore = NextBucket(&a, &aIndex, &aCount) == kStepBucket;
  bool bMore = NextBucket(&b, &bIndex, &bCount) == kStepBucket;
  uint64_t written = 0;  // the next bucket of the output
  while (aMore || bMore) {
    uint64_t index = 0;
    uint64_t count = 0;
    // a's bucket is taken when it comes first or b has no buckets left.
    if (aMore && (!bMore || aIndex <= bIndex)) {
      index = aIndex;
      count = aCount;
      aMore = NextBucket(&a, &aIndex, &aCount) == kStepBucket;
    }
    // count is 0 only when a took nothing, because NextBucket never yields a zero count. For
    // example, a at bucket 4 with 2 and b at 4 with 3 give one bucket 4 with 5.
    if (bMore && (count == 0 || bIndex == index)) {
      index = bIndex;
      count += bCount;
      bMore = NextBucket(&b, &bIndex, &bCount) == kStepBucket;
    }
    // Indices rise strictly, so written ≤ index. For example, written 5 and index 9 give a run of
    // 4.
    at = PutEmptyRun(at, index - written);
    at = PutCount(at, count);
    written = index + 1;
  }
  return static_cast<size_t>(at - start);
}
