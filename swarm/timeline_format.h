// A client's timeline as bytes, the form it is sent to rank 0 in (MPI_BYTE) and kept in
// meanwhile: what the client writes (client_timeline.h) and rank 0 reads (merged_timeline.h).
//
//   header, 32 bytes, little-endian:
//     0  version (kTimelineVersion)    1  three bytes, 0
//     4  rank, uint32                  8  interval length in ns, uint64
//    16  run length in ns, uint64     24  intervals that follow, uint32      28  four bytes, 0
//   then per interval, in order, numbers as in count_encoding.h:
//     iterations, late, skipped, maximum latency in ns, the counts' length in bytes, the counts
//
// Intervals are slices of the run counted from its common start: interval k is
// [k * interval, min((k + 1) * interval, run)); the last is partial when the run is not a whole
// number of intervals. A client that stopped early has fewer intervals than the run.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kTimelineVersion = 1;
constexpr size_t kTimelineHeaderSize = 32;
// The most intervals one run may have: an hour of 1-second intervals takes a few MiB per
// client, and memory grows with the count (about 1 KiB per interval of realistic latencies).
constexpr int64_t kMaxTimelineIntervals = 100000;

enum TimelineStatus {
  kTimelineOk,
  kTimelineBadGrid,           // an interval or run length of 0 or less, or of over 146 years
  kTimelineTooManyIntervals,  // more than kMaxTimelineIntervals
  kTimelineUnknownVersion,    // bytes of another version
  kTimelineDamaged,           // bytes that end early or do not read as a timeline
  kTimelineOtherGrid,         // a timeline of another interval or run length than the merge's
};

// A sentence for the status, for a message.
const char* TimelineStatusText(TimelineStatus status);

struct TimelineGrid {
  int64_t intervalNs;
  int64_t runNs;
};

TimelineStatus CheckGrid(TimelineGrid grid);
// Intervals of a run: the run's length over the interval's, rounded up.
int64_t IntervalCount(TimelineGrid grid);
// Interval k's start and end in ns from the run's start; partial when shorter than the others.
int64_t IntervalStartNs(TimelineGrid grid, int64_t index);
int64_t IntervalEndNs(TimelineGrid grid, int64_t index);
bool IntervalIsPartial(TimelineGrid grid, int64_t index);

struct TimelineHeader {
  int rank;
  TimelineGrid grid;
  int64_t intervals;
};

// What one interval of a client holds; counts points into the timeline's bytes.
struct IntervalRecord {
  uint64_t iterations;
  uint64_t late;
  uint64_t skipped;
  uint64_t maxNs;
  const uint8_t* counts;
  size_t countsSize;
};

// Reading a timeline's bytes interval by interval.
struct TimelineReader {
  TimelineHeader header;
  const uint8_t* at;
  const uint8_t* end;
  int64_t next;  // the index of the interval NextInterval reads
};

void WriteTimelineHeader(const TimelineHeader& header, uint8_t* at);
TimelineStatus OpenTimeline(const uint8_t* data, size_t size, TimelineReader* reader);
// The next interval into *record: kTimelineOk, or kTimelineDamaged. Call while
// reader->next < reader->header.intervals. The counts are not checked here: CheckTimeline
// (which MergeTimeline calls) checks them.
TimelineStatus NextInterval(TimelineReader* reader, IntervalRecord* record);
// OpenTimeline, every interval read and its counts checked: kTimelineOk when the whole
// timeline is sound and nothing follows its last interval.
TimelineStatus CheckTimeline(const uint8_t* data, size_t size);
