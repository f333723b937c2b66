/*
 * Runs a whole launch from rank 0. Coordinate collects every rank's set-up and ends the launch at
 * once if outputs are not writable or a set-up failed; otherwise it chooses the basis, measures
 * the clocks, then RunPlan runs each client count of the sweep `repeat` times through
 * RunCoordinated, printing a row per run and a spread and log line per count. The interval log
 * writer is registered for discard on abort for the whole plan and given its name only when the
 * launch completed. Every path ends in EndLaunch, which sends each rank the status and waits for
 * each to confirm.
 */
#include "swarm/coordinator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/run_report.h"
#include "swarm/client_subsets.h"
#include "swarm/clock_sync.h"
#include "swarm/coordinated_run.h"
#include "swarm/host_facts.h"
#include "swarm/json_report.h"
#include "swarm/latency_basis.h"
#include "swarm/launch_record.h"
#include "swarm/messages.h"
#include "swarm/output_check.h"
#include "swarm/rank_list.h"
#include "swarm/report_table.h"
#include "swarm/setup.h"

namespace {

std::string ClientsText(int clients) {
  return std::to_string(clients) + " client" + (clients == 1 ? "" : "s");
}

// Only what is known before any run; ranks, choice, clocks, runs and spreads are filled in later
// by Coordinate and the run loop.
LaunchRecord StartRecord(const Post& post, const SwarmOptions& options, const RunContext& run,
                         const std::vector<std::string>& hosts) {
  LaunchRecord record;
  record.commandLine = options.commandLine;
  record.started = LocalTimeText();
  record.clients = post.size;
  record.batchSize = run.batchSize;
  record.repeat = options.repeat;
  record.timeoutSeconds = post.timeoutSeconds;
  record.lateToleranceNs = LateToleranceNs(options.seconds);
  record.hosts = hosts;
  return record;
}

// Every rank learns the launch's exit status and says it got it: a rank that does not would
// hold up everyone's finish, so it ends the launch as a silence does.
int EndLaunch(const Post& post, int status, const std::vector<std::string>& hosts) {
  Command end;
  end.kind = kCommandEnd;
  end.status = status;
  std::vector<int> silent;
  for (int rank = 1; rank < post.size; ++rank) {
    if (!SendUntilBound(post, rank, kTagCommand, Encode(end))) silent.push_back(rank);
  }
  if (!silent.empty()) AbortForSilence(post, "word that the launch has ended", silent, hosts);
  std::vector<bool> ended(static_cast<size_t>(post.size), false);
  // One turn per rank to hear from; a receive failing at the bound stops the wait, and the ranks
  // never marked are then named as silent.
  for (int waiting = post.size - 1; waiting > 0; --waiting) {
    Arrival arrival;
    if (!ReceiveUntilBound(post, MPI_ANY_SOURCE, kTagEnding, &arrival)) break;
    // A second confirmation from one rank uses up a turn, but the check below still names any rank
    // never marked.
    ended[static_cast<size_t>(arrival.source)] = true;
  }
  for (int rank = 1; rank < post.size; ++rank) {
    if (!ended[static_cast<size_t>(rank)]) silent.push_back(rank);
  }
  if (!silent.empty()) AbortForSilence(post, "word that the launch has ended", silent, hosts);
  return status;
}

// logged tells whether a results log is in use; ReportCount leaves a late count out of it, hence
// the "not logged" note.
void WarnLate(const RunFigures& run, const LaunchRecord& record, bool logged) {
  fprintf(stderr,
          "zorbinel-swarm: %zu of %s late in the run of %s (%s): %s window missed the common "
          "one by more than %.3f s%s.\n",
          run.lateRanks.size(), ClientsText(run.clients).c_str(), ClientsText(run.clients).c_str(),
          DescribeRanks(run.lateRanks, record.hosts).c_str(),
          run.lateRanks.size() == 1 ? "its" : "their",
          static_cast<double>(record.lateToleranceNs) / 1e9, logged ? "; not logged" : "");
  fflush(stderr);
}

// The interval log holds the launch's last run: of the most clients, its last repetition.
struct HlogPlan {
  HlogWriter* writer = nullptr;  // null without --hlog
  int clients = 0;
  int repetition = 0;
};

// The runs of one client count. Returns false when a run was stopped (the launch ends).
bool RunCount(const Post& post, const SwarmOptions& options, const RunContext& run, int clients,
              const HlogPlan& hlog, LaunchRecord* record, bool* late) {
  std::vector<int> ranks = ClientsOfRun(record->hosts, clients);
  for (int repetition = 1; repetition <= options.repeat; ++repetition) {
    RunFigures figures;
    // Only the last repetition of the last count in the plan gets the writer, so the interval log
    // holds exactly one run.
    bool logged = clients == hlog.clients && repetition == hlog.repetition;
    RunCoordinated(post, options, run, *record, ranks, logged ? hlog.writer : nullptr, &figures);
    figures.repetition = repetition;
    // A stopped run ends the launch: it is recorded as the failed run, nothing of it is printed,
    // and no later repetition or count runs.
    if (!figures.stoppedRanks.empty()) {
      std::string what = "stopped the run of " + ClientsText(clients);
      ReportFailedClients(what.c_str(), figures.stoppedRanks, clients, record->hosts,
                          "no results of this run");
      record->failed = true;
      record->failedRun = {clients, repetition, figures.stoppedRanks};
      return false;
    }
    PrintRunRow(options, figures, record->hosts);
    // Late runs are still printed and kept; only the launch's exit status and the count's log line
    // are affected.
    if (!figures.lateRanks.empty()) {
      *late = true;
      WarnLate(figures, *record, !options.logFile.empty());
    }
    record->runs.push_back(std::move(figures));
  }
  return true;
}

// After a client count's runs: its spread, and its log line unless a client was late.
bool ReportCount(const SwarmOptions& options, int clients, bool late, LaunchRecord* record) {
  CountSpread spread = SpreadOfCount(*record, clients);
  record->spreads.push_back(spread);
  if (options.repeat > 1) PrintSpreadRow(spread);
  // With no results log, or when any repetition of this count was late, there is nothing to append
  // and it counts as success.
  if (options.logFile.empty() || late) return true;
  std::string fields;
  // A fixed rate logs its rate fields (with the late ones when a latency limit is set); a closed
  // loop logs only the late field, and only with a limit.
  if (options.rate > 0.0) {
    fields = RateLogFields(*record, clients, options.latencyLimitMs > 0.0);
  } else if (options.latencyLimitMs > 0.0) {
    fields = LateLogField(*record, clients);
  }
  if (AppendLogLine(options.logFile.c_str(), spread.rate.median, fields.c_str())) return true;
  fprintf(stderr, "zorbinel-swarm: cannot append to the results log %s\n", options.logFile.c_str());
  fflush(stderr);
  return false;
}

// Every run of the plan; the exit status.
int RunPlan(const Post& post, const SwarmOptions& options, const RunContext& run,
            HlogWriter* hlogWriter, LaunchRecord* record) {
  int status = 0;
  std::vector<int> counts = ClientCounts(post.size, options.sweep);
  // counts.back() and options.repeat pick the run RunCount hands the writer to.
  HlogPlan hlog{hlogWriter, counts.back(), options.repeat};
  for (int clients : counts) {
    bool late = false;
    bool completed = RunCount(post, options, run, clients, hlog, record, &late);
    // A stopped run skips this count's report and every later count.
    if (!completed) return 1;
    // Lateness and a failed log append set the status to 1 but the sweep goes on.
    if (late) status = 1;
    if (!ReportCount(options, clients, late, record)) status = 1;
  }
  return status;
}

void DiscardHlogAtAbort(void* hlog) {
  DiscardHlog(static_cast<HlogWriter*>(hlog));
}

// The interval log is given its name once the launch's last run is in it; a launch that ended
// before leaves none.
bool FinishHlog(const SwarmOptions& options, const LaunchRecord& record, HlogWriter* hlog) {
  if (options.hlogFile.empty()) return true;
  // file is null when OpenRunHlog could not open or never opened the log, so that case is
  // discarded too.
  bool complete = !record.failed && hlog->error == 0 && hlog->file != nullptr;
  if (complete && CommitHlog(hlog)) return true;
  DiscardHlog(hlog);
  // A failed launch discards the log without a message of its own.
  if (record.failed) return true;  // the failed run is reported already
  fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", options.hlogFile.c_str(),
          strerror(hlog->error != 0 ? hlog->error : EIO));
  fflush(stderr);
  return false;
}

}  // namespace

int Coordinate(const Post& post, const SwarmOptions& options, RunContext* run,
               const std::vector<std::string>& hosts) {
  LaunchRecord record = StartRecord(post, options, *run, hosts);
  bool writable = OutputsWritable(options);
  record.ranks = CollectSetUps(post, SetUpClient(run), hosts);
  bool nameFiles = !options.filePerClient.empty();
  // Either failure still goes through EndLaunch, so every rank learns status 1 before any run
  // starts.
  if (!writable || ReportSetUps(record.ranks, hosts, nameFiles) != 0) {
    return EndLaunch(post, 1, hosts);
  }
  record.choice = ChooseForLaunch(options, *run);
  record.clocks = MeasureClocks(post, hosts);

  PrintTableHeader(options, record);
  HlogWriter hlog;
  // Set before any run so an abort anywhere in the plan discards a partly written log; cleared
  // only after FinishHlog has committed or discarded it.
  SetAbortCleanup(DiscardHlogAtAbort, &hlog);
  // A null writer means no run is handed an interval log.
  int status = RunPlan(post, options, *run, options.hlogFile.empty() ? nullptr : &hlog, &record);
  if (!options.jsonFile.empty() && !WriteJsonReport(options, record)) status = 1;
  if (!FinishHlog(options, record, &hlog)) status = 1;
  SetAbortCleanup(nullptr, nullptr);
  // EndLaunch hands back the status it was given once every rank has confirmed.
  return EndLaunch(post, status, hosts);
}
