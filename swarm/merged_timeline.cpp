/*
 * Merges the clients' serialized timelines into one record per interval on rank 0, and turns a
 * merged interval back into its figures. StartMerge fixes the grid and empties the merge. Each
 * MergeTimeline then checks a whole timeline, requires the same interval and run length, and folds
 * its intervals one by one into MergedInterval slots through MergeInterval, which combines encoded
 * counts in the shared scratch room. FiguresOfInterval reads one slot back, rebuilding its latency
 * histogram in a histogram the caller owns.
 */
#include "swarm/merged_timeline.h"

#include "swarm/count_encoding.h"

namespace {

// Folds one client's record into an interval. The first record sets the lowest and highest client
// iterations, so clients with 40, 55 and 30 iterations leave 30, 55 and a sum of 125. A record
// with empty counts adds nothing to the counts. The first non-empty one is copied whole, and later
// ones are merged through scratch.
void MergeInterval(MergedInterval* into, const IntervalRecord& record,
                   std::vector<uint8_t>* scratch) {
  if (into->clients == 0) {
    into->lowestClientIterations = record.iterations;
    into->highestClientIterations = record.iterations;
  }
  if (record.iterations < into->lowestClientIterations) {
    into->lowestClientIterations = record.iterations;
  }
  if (record.iterations > into->highestClientIterations) {
    into->highestClientIterations = record.iterations;
  }
  into->iterations += record.iterations;
  into->late += record.late;
  into->skipped += record.skipped;
  ++into->clients;
  if (record.maxNs > into->maxNs) into->maxNs = record.maxNs;
  if (record.countsSize == 0) return;
  if (into->counts.empty()) {
    into->counts.assign(record.counts, record.counts + record.countsSize);
    return;
  }
  size_t size = MergeEncodedCounts(into->counts.data(), into->counts.size(), record.counts,
                                   record.countsSize, scratch);
  // Copied out of the room, so that each interval keeps no more memory than it needs.
  into->counts.assign(scratch->begin(), scratch->begin() + static_cast<std::ptrdiff_t>(size));
}

// Gives zero for a span of zero or less, so no division by zero reaches a figure.
double PerSecond(uint64_t count, double seconds) {
  return seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0;
}

}  // namespace

// The grid is checked before any field changes, so a bad grid leaves merged as it was.
TimelineStatus StartMerge(MergedTimeline* merged, TimelineGrid grid) {
  TimelineStatus status = CheckGrid(grid);
  if (status != kTimelineOk) return status;
  merged->grid = grid;
  merged->clients = 0;
  merged->intervals.clear();
  merged->scratch.clear();
  return kTimelineOk;
}

TimelineStatus MergeTimeline(MergedTimeline* merged, const uint8_t* data, size_t size) {
  // The whole timeline is checked before anything of it is merged.
  TimelineStatus status = CheckTimeline(data, size);
  if (status != kTimelineOk) return status;
  TimelineReader reader{};
  OpenTimeline(data, size, &reader);
  if (reader.header.grid.intervalNs != merged->grid.intervalNs ||
      reader.header.grid.runNs != merged->grid.runNs) {
    return kTimelineOtherGrid;
  }
  // The list only grows, so the intervals keep the length of the longest timeline merged. A
  // shorter timeline leaves the later slots untouched, with a lower clients count.
  if (merged->intervals.size() < static_cast<size_t>(reader.header.intervals)) {
    merged->intervals.resize(static_cast<size_t>(reader.header.intervals));
  }
  IntervalRecord record{};
  for (MergedInterval& interval : merged->intervals) {
    if (reader.next >= reader.header.intervals) break;
    NextInterval(&reader, &record);
    MergeInterval(&interval, record, &merged->scratch);
  }
  ++merged->clients;
  return kTimelineOk;
}

IntervalFigures FiguresOfInterval(const MergedTimeline& merged, size_t index,
                                  LatencyHistogram* scratch) {
  const MergedInterval& interval = merged.intervals[index];
  auto k = static_cast<int64_t>(index);
  int64_t startNs = IntervalStartNs(merged.grid, k);
  int64_t endNs = IntervalEndNs(merged.grid, k);
  // Rates divide by this interval's own span, so 300 iterations over a 0.5 s span give 600 per
  // second.
  double seconds = static_cast<double>(endNs - startNs) / 1e9;
  ClearLatencies(scratch);
  AddEncodedCounts(interval.counts.data(), interval.counts.size(), scratch);
  // Set after the counts are added, so the histogram's max is the largest maxNs of the merged
  // records, whatever AddEncodedCounts left there.
  scratch->max = interval.maxNs;

  IntervalFigures figures{};
  figures.startSeconds = static_cast<double>(startNs) / 1e9;
  figures.endSeconds = static_cast<double>(endNs) / 1e9;
  figures.partial = IntervalIsPartial(merged.grid, k);
  figures.clients = interval.clients;
  figures.iterations = interval.iterations;
  figures.rate = PerSecond(interval.iterations, seconds);
  figures.lowestRate = PerSecond(interval.lowestClientIterations, seconds);
  figures.highestRate = PerSecond(interval.highestClientIterations, seconds);
  figures.p50 = LatencyPercentile(*scratch, 50.0);
  figures.p90 = LatencyPercentile(*scratch, 90.0);
  figures.p99 = LatencyPercentile(*scratch, 99.0);
  figures.p99_9 = LatencyPercentile(*scratch, 99.9);
  figures.maxNs = interval.maxNs;
  figures.late = interval.late;
  figures.skipped = interval.skipped;
  return figures;
}
