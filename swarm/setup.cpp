/*
 * Runs each rank's set-up with its messages captured, brings the reports to rank 0 and prints them
 * there grouped by identical text. SetUpClient swaps in a message sink that appends to the report
 * and restores the previous one afterwards. SendSetUp and CollectSetUps carry the encoded report.
 * ReportSetUps prints the groups and counts failures, and ReportFailedClients builds the closing
 * line it shares.
 */
#include "swarm/setup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console_output.h"
#include "engine/engine_request.h"
#include "swarm/host_facts.h"
#include "swarm/rank_list.h"

namespace {

// context must point to a std::string.
void CollectMessage(void* context, const char* text, size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// A type without a row (the options let none through) is left to RunIteration to report. A
// name the engine's request cannot hold (a pattern expanded long) is refused before it is cut.
int PrepareClient(RunContext* run) {
  // kFileNameSize counts the terminator, so a name of kFileNameSize - 1 characters fits and one
  // more is refused.
  if (strlen(run->fileName) >= kFileNameSize) {
    PrintError("The data file name %s is longer than %d characters.\n", run->fileName,
               kFileNameSize - 1);
    return 1;
  }
  const TestType* type = run->type;
  // A null type is treated as needing the engine.
  if ((type == nullptr || type->needsEngine) && BindRunEngine(run) != 0) return 1;
  if (PrepareRun(run) != 0) return 1;
  // A null type falls through to a trial iteration; the count it tried is discarded.
  if (type != nullptr && !type->triesIterationInSetUp) return 0;
  int64_t tried = 0;
  return RunIteration(*run, &tried);
}

struct TextGroup {
  std::string text;
  std::string dataFile;  // with the files named: the ranks' file
  std::vector<int> ranks;
};

// Every rank's collected text, grouped by text (and file, when files are named) in the order of
// the first rank.
std::vector<TextGroup> GroupTexts(const std::vector<SetUpReport>& reports, bool nameFiles) {
  std::vector<TextGroup> groups;
  for (size_t rank = 0; rank < reports.size(); ++rank) {
    std::string text = reports[rank].messages;
    if (text.empty()) continue;
    // Adding the missing final newline makes texts that differ only by it group together and print
    // cleanly.
    if (text.back() != '\n') text += '\n';
    std::string file = nameFiles ? reports[rank].dataFile : std::string();
    TextGroup* group = nullptr;
    for (TextGroup& known : groups) {
      if (known.text == text && known.dataFile == file) group = &known;
    }
    if (group == nullptr) {
      groups.push_back({text, file, {}});
      group = &groups.back();
    }
    // Ranks join in ascending order, and groups keep the order of their first rank.
    group->ranks.push_back(static_cast<int>(rank));
  }
  return groups;
}

}  // namespace

SetUpReport SetUpClient(RunContext* run) {
  SetUpReport report;
  // Swapped back before the data file and host facts are read, so anything those calls print is
  // not collected.
  MessageSink previous = SetMessageSink({CollectMessage, &report.messages});
  report.failed = PrepareClient(run);
  SetMessageSink(previous);
  report.dataFile = run->fileName;
  report.directory = IsDirectory(run->fileName) ? 1 : 0;
  report.facts = ThisHostFacts();
  return report;
}

void SendSetUp(const Post& post, const SetUpReport& report) {
  // An undelivered report aborts the launch instead of leaving rank 0 waiting.
  if (!SendUntilBound(post, 0, kTagSetUp, Encode(report))) AbortForRootSilence(post);
}

std::vector<SetUpReport> CollectSetUps(const Post& post, const SetUpReport& own,
                                       const std::vector<std::string>& hosts) {
  std::vector<SetUpReport> reports(static_cast<size_t>(post.size));
  std::vector<bool> heard(reports.size(), false);
  reports[0] = own;
  heard[0] = true;
  // waiting counts the ranks not yet heard: with 4 ranks it starts at 3, since rank 0's own report
  // is already in.
  for (int waiting = post.size - 1; waiting > 0;) {
    Arrival arrival;
    if (!ReceiveUntilBound(post, MPI_ANY_SOURCE, kTagSetUp, &arrival)) {
      std::vector<int> silent;
      for (size_t rank = 0; rank < heard.size(); ++rank) {
        if (!heard[rank]) silent.push_back(static_cast<int>(rank));
      }
      AbortForSilence(post, "set-up", silent, hosts);
    }
    auto rank = static_cast<size_t>(arrival.source);
    // A repeated report or one that does not decode is dropped, and its rank is still waited for.
    if (heard[rank] || !Decode(arrival.bytes, &reports[rank])) continue;
    heard[rank] = true;
    --waiting;
  }
  return reports;
}

int ReportSetUps(const std::vector<SetUpReport>& reports, const std::vector<std::string>& hosts,
                 bool nameFiles) {
  for (const TextGroup& group : GroupTexts(reports, nameFiles)) {
    std::string file = nameFiles ? ", data file " + group.dataFile : std::string();
    fprintf(stderr, "zorbinel-swarm: %s%s:\n%s", DescribeRanks(group.ranks, hosts).c_str(),
            file.c_str(), group.text.c_str());
  }
  std::vector<int> failedRanks;
  for (size_t rank = 0; rank < reports.size(); ++rank) {
    if (reports[rank].failed != 0) failedRanks.push_back(static_cast<int>(rank));
  }
  if (!failedRanks.empty()) {
    ReportFailedClients("could not set up the run", failedRanks, static_cast<int>(reports.size()),
                        hosts, "no results");
  }
  fflush(stderr);
  return static_cast<int>(failedRanks.size());
}

void ReportFailedClients(const char* what, const std::vector<int>& ranks, int clients,
                         const std::vector<std::string>& hosts, const char* outcome) {
  // The plural follows the total: "2 of 5 clients could not set up the run (...); no results."
  fprintf(stderr, "zorbinel-swarm: %zu of %d client%s %s (%s); %s.\n", ranks.size(), clients,
          clients == 1 ? "" : "s", what, DescribeRanks(ranks, hosts).c_str(), outcome);
}
