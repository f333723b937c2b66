/*
 * Runs the command loop of every rank but 0. Follow receives each command from rank 0 and answers
 * a clock reading, runs a window, or replies to the end and returns its status. Each send and
 * receive is bounded by post.boundNs, and any miss aborts the launch through AbortForRootSilence.
 * One ClientRoom, allocated when Follow starts, keeps the figures note and the timeline across
 * runs.
 */
#include "swarm/follower.h"

#include <memory>

#include "driver/platform.h"
#include "swarm/client_window.h"
#include "swarm/messages.h"
#include "swarm/progress.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;

void AnswerClock(const Post& post) {
  ClockReading reading;
  // The reading is taken just before the send, so the only delay added to it is the send's.
  reading.ns = MonotonicNs();
  if (!SendUntilBound(post, 0, kTagClock, Encode(reading))) AbortForRootSilence(post);
}

// What a rank keeps between runs, allocated once.
struct ClientRoom {
  ClientFiguresNote note;
  ClientTimeline timeline;
};

// The timeline for a run of the command's intervals, or null without intervals.
ClientTimeline* PrepareRunTimeline(const Post& post, const SwarmOptions& options,
                                   const Command& command, ClientTimeline* timeline) {
  // Without intervals the window runs with a null timeline.
  if (command.intervalNs <= 0) return nullptr;
  // Interval length and run length, both in nanoseconds: for 10 seconds, 10,000,000,000.
  TimelineGrid grid{command.intervalNs, static_cast<int64_t>(options.seconds) * kSecondNs};
  TimelineStatus status = PrepareTimeline(timeline, grid, post.rank);
  if (status != kTimelineOk) {
    // A timeline that cannot be prepared ends the whole launch, not just this run.
    AbortLaunch("rank " + std::to_string(post.rank) + " on " + post.host +
                ": cannot keep the run's intervals: " + TimelineStatusText(status));
  }
  return timeline;
}

// One run's window, then its figures to rank 0.
void RunOrdered(const Post& post, const SwarmOptions& options, const RunContext& run,
                const Command& command, ClientRoom* room) {
  ClientTimeline* timeline = PrepareRunTimeline(post, options, command, &room->timeline);
  RunWindow window;
  window.warmupStartNs = command.warmupStartNs;
  window.startNs = command.startNs;
  window.deadlineNs = command.deadlineNs;
  window.boundNs = post.boundNs;
  ProgressReports progress;
  if (options.progress) StartProgress(&progress, &post, nullptr, options.seconds, window.startNs);
  ClientTotals totals;
  BatchObserver observer;
  if (options.progress) observer = {ObserveProgress, &progress};
  // Each rank's share of the run comes from its rank and the command's basis and client count.
  ClientPlan plan = PlanOfClient(options, static_cast<LatencyBasis>(command.basis),
                                 static_cast<int>(command.clients), post.rank);
  RunClientWindow(run, window, plan, observer, timeline, &room->note, &totals);
  // A window that ran past the bound is handled like rank 0's silence.
  if (totals.pastBound) AbortForRootSilence(post);
  if (options.progress && !FinishProgress(&progress, totals.lastNs, totals.iterations)) {
    AbortForRootSilence(post);
  }
  if (!SendUntilBound(post, 0, kTagFigures, Encode(room->note))) AbortForRootSilence(post);
}

}  // namespace

int Follow(const Post& post, const SwarmOptions& options, const RunContext& run) {
  auto room = std::make_unique<ClientRoom>();
  for (;;) {
    Arrival arrival;
    Command command;
    if (!ReceiveUntilBound(post, 0, kTagCommand, &arrival)) AbortForRootSilence(post);
    // A command that does not decode is skipped, and the loop waits for the next.
    if (!Decode(arrival.bytes, &command)) continue;
    if (command.kind == kCommandClock) AnswerClock(post);
    if (command.kind == kCommandRun) RunOrdered(post, options, run, command, room.get());
    if (command.kind == kCommandEnd) {
      // The empty ending message answers the end command before this rank returns rank 0's status.
      if (!SendUntilBound(post, 0, kTagEnding, {})) AbortForRootSilence(post);
      return static_cast<int>(command.status);
    }
  }
}
