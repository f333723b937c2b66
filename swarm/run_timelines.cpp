/*
 * Rank 0's timeline work for one run. StartRunTimelines resets the state, AddClientTimeline merges
 * each client's bytes and then writes its tagged lines, and FinishRunTimelines turns the merged
 * intervals into figures and untagged log lines. After the first refused timeline, later clients
 * are skipped and FinishRunTimelines returns no figures.
 */
#include "swarm/run_timelines.h"

#include <memory>
#include <string>

namespace {

// Converts to seconds: with a 1 s grid, interval 2 starts at 2.0 s and lasts 1.0 s, and a clipped
// last interval is shorter.
HlogInterval LineOf(TimelineGrid grid, int64_t index, uint64_t maxNs, const uint8_t* counts,
                    size_t countsSize) {
  int64_t startNs = IntervalStartNs(grid, index);
  return HlogInterval{static_cast<double>(startNs) / 1e9,
                      static_cast<double>(IntervalEndNs(grid, index) - startNs) / 1e9, maxNs,
                      counts, countsSize};
}

void WriteClientLines(HlogWriter* hlog, int rank, const std::vector<uint8_t>& bytes) {
  TimelineReader reader{};
  // Called only after MergeTimeline accepted these bytes, so a failed open or read just ends the
  // lines.
  if (OpenTimeline(bytes.data(), bytes.size(), &reader) != kTimelineOk) return;
  std::string tag = "rank-" + std::to_string(rank);
  IntervalRecord record{};
  while (reader.next < reader.header.intervals) {
    // Taken before NextInterval, which advances reader.next.
    int64_t index = reader.next;
    if (NextInterval(&reader, &record) != kTimelineOk) return;
    WriteHlogInterval(
        hlog, tag,
        LineOf(reader.header.grid, index, record.maxNs, record.counts, record.countsSize));
  }
}

}  // namespace

void StartRunTimelines(RunTimelines* timelines, TimelineGrid grid, HlogWriter* hlog,
                       bool perClient) {
  timelines->status = StartMerge(&timelines->merged, grid);
  timelines->hlog = hlog;
  timelines->perClient = perClient;
  // -1 means no client has been refused.
  timelines->refusedRank = -1;
}

void AddClientTimeline(RunTimelines* timelines, int rank, const std::vector<uint8_t>& bytes) {
  if (timelines->status != kTimelineOk) return;
  // The merge checks the whole timeline first; its lines are written once it is known sound.
  TimelineStatus status = MergeTimeline(&timelines->merged, bytes.data(), bytes.size());
  if (status == kTimelineOk) {
    if (timelines->hlog != nullptr && timelines->perClient) {
      WriteClientLines(timelines->hlog, rank, bytes);
    }
    return;
  }
  timelines->status = status;
  timelines->refusedRank = rank;
}

std::vector<IntervalFigures> FinishRunTimelines(RunTimelines* timelines) {
  std::vector<IntervalFigures> figures;
  if (timelines->status != kTimelineOk) return figures;
  // One scratch histogram, allocated once and lent to each interval's figures.
  auto scratch = std::make_unique<LatencyHistogram>();
  const MergedTimeline& merged = timelines->merged;
  figures.reserve(merged.intervals.size());
  for (size_t i = 0; i < merged.intervals.size(); ++i) {
    figures.push_back(FiguresOfInterval(merged, i, scratch.get()));
    const MergedInterval& interval = merged.intervals[i];
    if (timelines->hlog != nullptr) {
      // The merged lines carry an empty tag, so they stand apart from the "rank-N" client lines.
      WriteHlogInterval(timelines->hlog, "",
                        LineOf(merged.grid, static_cast<int64_t>(i), interval.maxNs,
                               interval.counts.data(), interval.counts.size()));
    }
  }
  return figures;
}
