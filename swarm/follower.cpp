#include "swarm/follower.h"

#include <memory>

#include "driver/platform.h"
#include "swarm/client_window.h"
#include "swarm/messages.h"
#include "swarm/progress.h"

namespace {

void AnswerClock(const Post& post) {
  ClockReading reading;
  reading.ns = MonotonicNs();
  if (!SendUntilBound(post, 0, kTagClock, Encode(reading))) AbortForRootSilence(post);
}

// One run's window, then its figures to rank 0.
void RunOrdered(const Post& post, const SwarmOptions& options, const RunContext& run,
                const Command& command, LatencyHistogram* latencies) {
  RunWindow window;
  window.startNs = command.startNs;
  window.deadlineNs = command.deadlineNs;
  window.boundNs = post.boundNs;
  ProgressReports progress;
  if (options.progress) StartProgress(&progress, &post, nullptr, options.seconds, window.startNs);
  ClientTotals totals;
  BatchObserver observer;
  if (options.progress) observer = {ObserveProgress, &progress};
  RunBatchWindow(run, window, observer, latencies, &totals);
  if (totals.pastBound) AbortForRootSilence(post);
  if (options.progress && !FinishProgress(&progress, totals.lastNs, totals.iterations)) {
    AbortForRootSilence(post);
  }
  ClientFiguresNote note;
  note.stopped = totals.stopped;
  note.iterations = totals.iterations;
  note.startNs = totals.firstNs - window.startNs;
  note.endNs = totals.lastNs - window.startNs;
  note.latencies = *latencies;
  if (!SendUntilBound(post, 0, kTagFigures, Encode(note))) AbortForRootSilence(post);
}

}  // namespace

int Follow(const Post& post, const SwarmOptions& options, const RunContext& run) {
  auto latencies = std::make_unique<LatencyHistogram>();
  for (;;) {
    Arrival arrival;
    Command command;
    if (!ReceiveUntilBound(post, 0, kTagCommand, &arrival)) AbortForRootSilence(post);
    if (!Decode(arrival.bytes, &command)) continue;
    if (command.kind == kCommandClock) AnswerClock(post);
    if (command.kind == kCommandRun) RunOrdered(post, options, run, command, latencies.get());
    if (command.kind == kCommandEnd) {
      if (!SendUntilBound(post, 0, kTagEnding, {})) AbortForRootSilence(post);
      return static_cast<int>(command.status);
    }
  }
}
