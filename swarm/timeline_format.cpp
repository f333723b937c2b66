/*
 * Writes and reads a client's timeline bytes: a fixed little-endian header, then five counts and a
 * block of encoded histogram counts per interval. OpenTimeline checks the header and starts a
 * reader, NextInterval advances it one interval and points into the caller's bytes without
 * copying, and CheckTimeline walks every interval, also checking the counts and that no bytes
 * trail. The grid helpers give interval bounds from the common start.
 */
#include "swarm/timeline_format.h"

#include "swarm/count_encoding.h"

namespace {

// Low byte first: 0x0102 in 2 bytes becomes 02 01.
void PutLittleEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    at[i] = static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
}

uint64_t GetLittleEndian(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  // Starts from the highest byte and shifts each lower one in, undoing PutLittleEndian.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

bool GetCount(const uint8_t** at, const uint8_t* end, uint64_t* value) {
  int64_t number = 0;
  // The encoding is signed, so a negative count marks damaged bytes.
  if (!GetZigZag(at, end, &number) || number < 0) return false;
  *value = static_cast<uint64_t>(number);
  return true;
}

}  // namespace

const char* TimelineStatusText(TimelineStatus status) {
  switch (status) {
    case kTimelineOk:
      return "no error";
    case kTimelineBadGrid:
      return "the interval and the run must be longer than 0";
    case kTimelineTooManyIntervals:
      return "the run has more intervals than a timeline may hold";
    case kTimelineUnknownVersion:
      return "a timeline of an unknown version";
    case kTimelineDamaged:
      return "a damaged timeline";
    case kTimelineOtherGrid:
      return "a timeline of other intervals than the others";
  }
  return "an unknown status";
}

TimelineStatus CheckGrid(TimelineGrid grid) {
  // Either length up to half the range (146 years), so that no interval's end overflows.
  constexpr int64_t kLongest = INT64_MAX / 2;
  // Checked before IntervalCount, which divides by intervalNs and would fail on 0.
  if (grid.intervalNs <= 0 || grid.runNs <= 0 || grid.intervalNs > kLongest ||
      grid.runNs > kLongest) {
    return kTimelineBadGrid;
  }
  if (IntervalCount(grid) > kMaxTimelineIntervals) return kTimelineTooManyIntervals;
  return kTimelineOk;
}

int64_t IntervalCount(TimelineGrid grid) {
  // A 2.5 s run with 1 s intervals gives 2 whole intervals plus 1 partial, so 3.
  return grid.runNs / grid.intervalNs + (grid.runNs % grid.intervalNs != 0 ? 1 : 0);
}

int64_t IntervalStartNs(TimelineGrid grid, int64_t index) {
  return index * grid.intervalNs;
}

int64_t IntervalEndNs(TimelineGrid grid, int64_t index) {
  int64_t end = (index + 1) * grid.intervalNs;
  // The last interval is clipped to the run: index 2 of that 2.5 s run ends at 2.5 s, not 3 s.
  return end < grid.runNs ? end : grid.runNs;
}

bool IntervalIsPartial(TimelineGrid grid, int64_t index) {
  return IntervalEndNs(grid, index) - IntervalStartNs(grid, index) < grid.intervalNs;
}

void WriteTimelineHeader(const TimelineHeader& header, uint8_t* at) {
  // Zeroes the padding bytes 1 to 3 and 28 to 31, which are not otherwise written.
  for (size_t i = 0; i < kTimelineHeaderSize; ++i) at[i] = 0;
  at[0] = kTimelineVersion;
  PutLittleEndian(at + 4, static_cast<uint32_t>(header.rank), 4);
  PutLittleEndian(at + 8, static_cast<uint64_t>(header.grid.intervalNs), 8);
  PutLittleEndian(at + 16, static_cast<uint64_t>(header.grid.runNs), 8);
  PutLittleEndian(at + 24, static_cast<uint64_t>(header.intervals), 4);
}

TimelineStatus OpenTimeline(const uint8_t* data, size_t size, TimelineReader* reader) {
  if (size < 1) return kTimelineDamaged;
  // Version comes before length, so a short buffer of another version reports the version, and an
  // empty one reports damage.
  if (data[0] != kTimelineVersion) return kTimelineUnknownVersion;
  if (size < kTimelineHeaderSize) return kTimelineDamaged;
  TimelineHeader header{};
  header.rank = static_cast<int>(GetLittleEndian(data + 4, 4));
  header.grid.intervalNs = static_cast<int64_t>(GetLittleEndian(data + 8, 8));
  header.grid.runNs = static_cast<int64_t>(GetLittleEndian(data + 16, 8));
  header.intervals = static_cast<int64_t>(GetLittleEndian(data + 24, 4));
  // Fewer intervals than the grid holds is allowed (an early stop), more is not; a stored rank
  // above INT_MAX reads back negative and is refused.
  if (header.rank < 0 || CheckGrid(header.grid) != kTimelineOk ||
      header.intervals > IntervalCount(header.grid)) {
    return kTimelineDamaged;
  }
  *reader = TimelineReader{header, data + kTimelineHeaderSize, data + size, 0};
  return kTimelineOk;
}

TimelineStatus NextInterval(TimelineReader* reader, IntervalRecord* record) {
  const uint8_t** at = &reader->at;
  uint64_t countsSize = 0;
  // countsSize is compared with the bytes left, so the counts pointer never reaches past end.
  if (reader->next >= reader->header.intervals || !GetCount(at, reader->end, &record->iterations) ||
      !GetCount(at, reader->end, &record->late) || !GetCount(at, reader->end, &record->skipped) ||
      !GetCount(at, reader->end, &record->maxNs) || !GetCount(at, reader->end, &countsSize) ||
      countsSize > static_cast<uint64_t>(reader->end - reader->at)) {
    return kTimelineDamaged;
  }
  record->counts = reader->at;
  record->countsSize = static_cast<size_t>(countsSize);
  reader->at += countsSize;
  ++reader->next;
  return kTimelineOk;
}

TimelineStatus CheckTimeline(const uint8_t* data, size_t size) {
  TimelineReader reader{};
  TimelineStatus status = OpenTimeline(data, size, &reader);
  IntervalRecord record{};
  uint64_t total = 0;
  while (status == kTimelineOk && reader.next < reader.header.intervals) {
    status = NextInterval(&reader, &record);
    if (status == kTimelineOk && !CheckEncodedCounts(record.counts, record.countsSize, &total)) {
      status = kTimelineDamaged;
    }
  }
  // Bytes after the last interval make the timeline damaged.
  if (status == kTimelineOk && reader.at != reader.end) return kTimelineDamaged;
  return status;
}
