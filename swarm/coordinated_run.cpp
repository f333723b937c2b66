#include "swarm/coordinated_run.h"

#include <chrono>
#include <memory>

#include "driver/platform.h"
#include "swarm/client_window.h"
#include "swarm/clock_sync.h"
#include "swarm/messages.h"
#include "swarm/progress.h"
#include "swarm/run_timelines.h"
#include "zorbinel/version.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
// How far ahead the common start lies: time for the commands to be sent and to arrive, with
// room for a rank that is between two polls.
constexpr int64_t kLeadNs = 20000000;
constexpr int64_t kLeadPerClientNs = 20000;

// One note is decoded at a time and merged at once: rank 0 holds the run's merged figures and
// the one note being taken, never a histogram per client.
struct Collection {
  std::unique_ptr<ClientFiguresNote> note = std::make_unique<ClientFiguresNote>();
  std::vector<bool> heard;  // by the client's place in the run's list
  int waiting = 0;
  const WindowRules* rules = nullptr;
  RunFigures* figures = nullptr;
  RunTimelines* timelines = nullptr;  // null without intervals
};

// A client's figures have come: they and its timeline are merged and let go at once.
void TakeNote(int rank, Collection* collection) {
  AddClientNote(rank, *collection->note, *collection->rules, collection->figures);
  if (collection->timelines == nullptr) return;
  AddClientTimeline(collection->timelines, rank, collection->note->timeline);
  std::vector<uint8_t>().swap(collection->note->timeline);
}

// A moment on the monotonic clock as seconds since the epoch, on the real-time clock.
double EpochSecondsAt(int64_t monotonicNs) {
  double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now + static_cast<double>(monotonicNs - MonotonicNs()) / 1e9;
}

// The interval log, opened when it holds this run; null otherwise (also when it cannot be
// opened: its error stays in the writer for the closing message). Opened once rank 0's own
// window is over, so that a rank 0 stopped in its window and killed leaves no file behind.
HlogWriter* OpenRunHlog(const SwarmOptions& options, double startEpochSeconds, HlogWriter* hlog) {
  if (hlog == nullptr) return nullptr;
  std::string loggedWith = std::string("zorbinel-swarm ") + kZorbinelVersion;
  if (!OpenHlog(hlog, options.hlogFile, loggedWith, startEpochSeconds)) return nullptr;
  return hlog;
}

RunWindow CommonWindow(const Post& post, const SwarmOptions& options, const LaunchRecord& record,
                       size_t clients) {
  int64_t lead = kLeadNs + 4 * LongestRoundTripNs(record.clocks) +
                 static_cast<int64_t>(clients) * kLeadPerClientNs;
  RunWindow window;
  window.warmupStartNs = MonotonicNs() + lead;
  window.startNs = window.warmupStartNs + static_cast<int64_t>(options.warmup) * kSecondNs;
  window.deadlineNs = window.startNs + static_cast<int64_t>(options.seconds) * kSecondNs;
  window.boundNs = post.boundNs;
  return window;
}

std::vector<int> Silent(const std::vector<int>& clients, const Collection& collection) {
  std::vector<int> silent;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (!collection.heard[i]) silent.push_back(clients[i]);
  }
  return silent;
}

[[noreturn]] void AbortRun(const Post& post, const LaunchRecord& record,
                           const std::vector<int>& clients, const Collection& collection) {
  AbortForSilence(post,
                  "figures of the run of " + std::to_string(clients.size()) + " client" +
                      (clients.size() == 1 ? "" : "s"),
                  Silent(clients, collection), record.hosts);
}

void SendWindows(const Post& post, const SwarmOptions& options, const LaunchRecord& record,
                 const std::vector<int>& clients, const RunWindow& window,
                 const Collection& collection) {
  for (int rank : clients) {
    if (rank == 0) continue;
    int64_t offset = record.clocks[static_cast<size_t>(rank)].offsetNs;
    Command command;
    command.kind = kCommandRun;
    command.clients = static_cast<int64_t>(clients.size());
    command.startNs = window.startNs + offset;
    command.deadlineNs = window.deadlineNs + offset;
    command.intervalNs = options.intervalNs;
    command.warmupStartNs = window.warmupStartNs + offset;
    command.basis = record.choice.basis;
    if (!SendUntilBound(post, rank, kTagCommand, Encode(command))) {
      AbortRun(post, record, clients, collection);
    }
  }
}

// Rank 0's own part, with the others' progress notes taken in between its batches.
void RunOwnWindow(const Post& post, const SwarmOptions& options, const RunContext& run,
                  const RunWindow& window, const ClientPlan& plan, ProgressTally* tally,
                  ClientFiguresNote* note) {
  std::unique_ptr<ClientTimeline> timeline;
  if (options.intervalNs > 0) {
    timeline = std::make_unique<ClientTimeline>();
    TimelineGrid grid{options.intervalNs, static_cast<int64_t>(options.seconds) * kSecondNs};
    TimelineStatus status = PrepareTimeline(timeline.get(), grid, 0);
    if (status != kTimelineOk) {
      AbortLaunch(std::string("cannot keep the run's intervals: ") + TimelineStatusText(status));
    }
  }
  ProgressReports progress;
  if (options.progress) StartProgress(&progress, &post, tally, options.seconds, window.startNs);
  ClientTotals totals;
  BatchObserver observer;
  if (options.progress) observer = {ObserveProgress, &progress};
  RunClientWindow(run, window, plan, observer, timeline.get(), note, &totals);
  if (options.progress) FinishProgress(&progress, totals.lastNs, totals.iterations);
}

void TakeArrival(const Arrival& arrival, const std::vector<int>& clients, ProgressTally* tally,
                 Collection* collection) {
  if (arrival.tag == kTagProgress) {
    ProgressNote note;
    if (tally != nullptr && Decode(arrival.bytes, &note)) TallyNote(tally, note);
    return;
  }
  if (arrival.tag != kTagFigures) return;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (clients[i] != arrival.source || collection->heard[i]) continue;
    if (!Decode(arrival.bytes, collection->note.get())) return;
    TakeNote(clients[i], collection);
    collection->heard[i] = true;
    --collection->waiting;
  }
}

}  // namespace

void RunCoordinated(const Post& post, const SwarmOptions& options, const RunContext& run,
                    const LaunchRecord& record, const std::vector<int>& clients, HlogWriter* hlog,
                    RunFigures* figures) {
  RunWindow window = CommonWindow(post, options, record, clients.size());
  WindowRules rules;
  rules.hosts = record.hosts;
  for (const SetUpReport& rank : record.ranks) rules.directories.push_back(rank.directory != 0);
  rules.windowNs = window.deadlineNs - window.startNs;
  rules.toleranceNs = record.lateToleranceNs;
  rules.targetRate = options.rate;
  Collection collection;
  collection.heard.assign(clients.size(), false);
  collection.rules = &rules;
  collection.figures = figures;
  StartRunMerge(static_cast<int>(clients.size()), figures);
  collection.waiting = static_cast<int>(clients.size());
  ProgressTally tally;
  if (options.progress) StartTally(&tally, static_cast<int>(clients.size()), options.seconds);
  ProgressTally* tallied = options.progress ? &tally : nullptr;

  auto timelines = std::make_unique<RunTimelines>();
  if (options.intervalNs > 0) {
    TimelineGrid grid{options.intervalNs, window.deadlineNs - window.startNs};
    StartRunTimelines(timelines.get(), grid, nullptr, options.perClient);
    collection.timelines = timelines.get();
  }
  double startEpochSeconds = EpochSecondsAt(window.startNs);
  SendWindows(post, options, record, clients, window, collection);
  ClientPlan plan = PlanOfClient(options, record.choice.basis, static_cast<int>(clients.size()), 0);
  RunOwnWindow(post, options, run, window, plan, tallied, collection.note.get());
  if (MonotonicNs() >= post.boundNs) AbortRun(post, record, clients, collection);
  if (collection.timelines != nullptr) {
    timelines->hlog = OpenRunHlog(options, startEpochSeconds, hlog);
  }
  TakeNote(0, &collection);
  collection.heard[0] = true;
  --collection.waiting;
  // Progress notes of a client come before its figures, and both are taken in the order sent.
  while (collection.waiting > 0) {
    Arrival arrival;
    if (!ReceiveUntilBound(post, MPI_ANY_SOURCE, MPI_ANY_TAG, &arrival)) {
      AbortRun(post, record, clients, collection);
    }
    TakeArrival(arrival, clients, tallied, &collection);
  }
  if (tallied != nullptr) FinishTally(tallied);
  FinishRunMerge(rules, figures);
  if (collection.timelines == nullptr) return;
  figures->intervals = FinishRunTimelines(timelines.get());
  if (timelines->status != kTimelineOk) {
    AbortLaunch("the timeline of rank " + std::to_string(timelines->refusedRank) +
                " cannot be merged: " + TimelineStatusText(timelines->status));
  }
}
