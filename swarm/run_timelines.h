// Rank 0's side of one run's timelines: each client's timeline merged as it arrives and then let
// go, so that rank 0 holds the merged intervals and one client's bytes at a time, never every
// client's; for the run the interval log holds, each client's tagged lines written from its
// bytes first (with --per-client), and the merged lines at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "swarm/hlog_writer.h"
#include "swarm/merged_timeline.h"

struct RunTimelines {
  MergedTimeline merged;
  HlogWriter* hlog = nullptr;  // the interval log, for the run it holds; null for the others
  bool perClient = false;      // each client's series into the log too
  TimelineStatus status = kTimelineOk;
  int refusedRank = -1;  // the first client whose timeline could not be merged
};

// An empty merge of a run of this grid; hlog null, or open for this run's lines (it may also be
// set later, before the first client's timeline).
void StartRunTimelines(RunTimelines* timelines, TimelineGrid grid, HlogWriter* hlog,
                       bool perClient);

// One client's timeline: its tagged lines (when wanted), then the merge. A timeline that cannot
// be merged leaves the merge as it was and is remembered (status, refusedRank).
void AddClientTimeline(RunTimelines* timelines, int rank, const std::vector<uint8_t>& bytes);

// After the last client: the merged lines into the log (when it holds this run), and the
// figures of every interval.
std::vector<IntervalFigures> FinishRunTimelines(RunTimelines* timelines);
