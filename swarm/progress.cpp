/*
 * Builds the figures for --progress. Each client turns its running iteration count into one note
 * per second of the run, and rank 0 adds the notes into a tally indexed by second. Away from rank
 * 0, each note is encoded into its own slot of sent and posted with StartSend, so no batch waits
 * on it; FinishProgress later completes all of them. Rank 0 puts its own notes straight into the
 * tally and takes in the other ranks' notes between its batches through ReceiveIfCome.
 * StartProgress must come before the first batch and FinishProgress after the last, and
 * FinishTally follows once all figures are in.
 */
#include "swarm/progress.h"

#include <cstdio>

#include "driver/rate.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kPollIntervalNs = 1000000;

void PrintSecond(const ProgressTally& tally, int second) {
  auto index = static_cast<size_t>(second);
  // A second is printed only if at least one note for it was active. When every client had stopped
  // before it began, it is skipped.
  if (tally.active[index] == 0) return;  // after every client had stopped
  fprintf(stderr, "progress: %d client%s, second %d: %.3f iterations/s\n", tally.clients,
          tally.clients == 1 ? "" : "s", second + 1, tally.sums[index]);
  fflush(stderr);
}

// A client's note for its next second: its rate since its previous note.
ProgressNote NoteOf(ProgressReports* progress, int64_t nowNs, int64_t count) {
  ProgressNote note;
  note.second = progress->posted;
  // The rate covers the span since the client's previous note, not exactly the second. For
  // example, a batch ending 1.2 s into the run gives second 0 the whole first 1.2 s.
  note.rate = RateFromNs(count - progress->lastCount, nowNs - progress->lastNs);
  // A note is active when the client's clock has passed the start of its second. Notes that
  // FinishProgress posts for seconds after the run's end have endNs at or before that start, so
  // they count as inactive.
  note.active = nowNs > progress->startNs + progress->posted * kSecondNs ? 1 : 0;
  progress->lastNs = nowNs;
  progress->lastCount = count;
  return note;
}

void PostNote(ProgressReports* progress, int64_t nowNs, int64_t count) {
  ProgressNote note = NoteOf(progress, nowNs, count);
  // posted is read as the index before it is incremented, so slot k of sent and requests belongs
  // to second k. Both vectors were sized to seconds, and neither loop posts past that count.
  auto index = static_cast<size_t>(progress->posted);
  ++progress->posted;
  if (progress->tally != nullptr) {
    TallyNote(progress->tally, note);
    return;
  }
  // The encoded bytes stay in sent[index] until FinishProgress completes the send, as StartSend
  // requires.
  progress->sent[index] = Encode(note);
  StartSend(*progress->post, 0, kTagProgress, progress->sent[index], &progress->requests[index]);
}

// Rank 0: takes in every note that has come.
void TakeNotes(ProgressReports* progress) {
  Arrival arrival;
  // Drains every note that has come, from any rank. A note that fails to decode is dropped, so its
  // second never reaches the full client count and is left for FinishTally to print.
  while (ReceiveIfCome(*progress->post, MPI_ANY_SOURCE, kTagProgress, &arrival)) {
    ProgressNote note;
    if (Decode(arrival.bytes, &note)) TallyNote(progress->tally, note);
  }
}

}  // namespace

void StartTally(ProgressTally* tally, int clients, int seconds) {
  auto count = static_cast<size_t>(seconds);
  tally->clients = clients;
  tally->sums.assign(count, 0.0);
  tally->counts.assign(count, 0);
  tally->active.assign(count, 0);
  tally->printed = 0;
}

void TallyNote(ProgressTally* tally, const ProgressNote& note) {
  // Notes for seconds outside the run are ignored, so they never index past the vectors.
  if (note.second < 0 || note.second >= static_cast<int64_t>(tally->sums.size())) return;
  auto index = static_cast<size_t>(note.second);
  tally->sums[index] += note.rate;
  tally->counts[index] += 1;
  if (note.active != 0) tally->active[index] = 1;
  // Seconds are printed only in order. If second 3 is complete while second 2 still lacks one
  // client, nothing prints until second 2 completes, and then both print.
  while (tally->printed < static_cast<int>(tally->counts.size()) &&
         tally->counts[static_cast<size_t>(tally->printed)] >= tally->clients) {
    PrintSecond(*tally, tally->printed);
    ++tally->printed;
  }
}

void StartProgress(ProgressReports* progress, const Post* post, ProgressTally* tally, int seconds,
                   int64_t startNs) {
  progress->post = post;
  progress->tally = tally;
  progress->seconds = seconds;
  progress->startNs = startNs;
  progress->lastNs = startNs;
  progress->lastCount = 0;
  progress->posted = 0;
  progress->nextPollNs = 0;
  auto reports = static_cast<size_t>(seconds);
  progress->sent.assign(reports, std::vector<char>());
  progress->requests.assign(reports, MPI_REQUEST_NULL);
}

void ProgressAfterBatch(ProgressReports* progress, int64_t nowNs, int64_t count) {
  // The last second is reported by FinishProgress, when the run has ended.
  while (progress->posted < progress->seconds - 1 &&
         nowNs - progress->startNs >= (progress->posted + 1) * kSecondNs) {
    // A batch that spans several seconds posts one note for each second passed, all at the same
    // nowNs. The first note carries the whole rate, and the rest cover no time.
    PostNote(progress, nowNs, count);
  }
  // Each question to MPI costs a pass of its progress engine, which short batches would feel.
  if (progress->tally != nullptr && nowNs >= progress->nextPollNs) {
    TakeNotes(progress);
    // nextPollNs starts at 0, so the first batch on rank 0 always polls.
    progress->nextPollNs = nowNs + kPollIntervalNs;
  }
}

void ObserveProgress(void* progress, int64_t nowNs, int64_t count) {
  ProgressAfterBatch(static_cast<ProgressReports*>(progress), nowNs, count);
}

bool FinishProgress(ProgressReports* progress, int64_t endNs, int64_t count) {
  while (progress->posted < progress->seconds) PostNote(progress, endNs, count);
  // Rank 0 has no sends in flight, because its notes went straight into its own tally.
  if (progress->tally != nullptr) return true;
  return CompleteUntilBound(*progress->post, &progress->requests);
}

void FinishTally(ProgressTally* tally) {
  for (; tally->printed < static_cast<int>(tally->counts.size()); ++tally->printed) {
    PrintSecond(*tally, tally->printed);
  }
}
