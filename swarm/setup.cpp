#include "swarm/setup.h"

#include <cstdint>
#include <cstdio>

#include "console/console_output.h"
#include "swarm/gather.h"
#include "swarm/mpi_calls.h"
#include "swarm/rank_list.h"

namespace {

void CollectMessage(void* context, const char* text, size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// A type without a row (the options let none through) is left to RunIteration to report.
int PrepareClient(RunContext* run) {
  const TestType* type = run->type;
  if ((type == nullptr || type->needsEngine) && BindRunEngine(run) != 0) return 1;
  if (PrepareRun(run) != 0) return 1;
  if (type != nullptr && !type->triesIterationInSetUp) return 0;
  int64_t tried = 0;
  return RunIteration(*run, &tried);
}

// The client's set-up, with what it would write to standard error collected in messages.
int PrepareClientCollecting(RunContext* run, std::string* messages) {
  MessageSink previous = SetMessageSink({CollectMessage, messages});
  int failed = PrepareClient(run);
  SetMessageSink(previous);
  return failed;
}

struct TextGroup {
  std::string text;
  std::vector<int> ranks;
};

// Rank 0: every rank's collected text, grouped by text in the order of the first rank.
std::vector<TextGroup> GroupTexts(const std::vector<char>& all, const std::vector<int>& lengths) {
  std::vector<TextGroup> groups;
  size_t offset = 0;
  for (size_t rank = 0; rank < lengths.size(); ++rank) {
    auto length = static_cast<size_t>(lengths[rank]);
    std::string text(all.data() + offset, length);
    offset += length;
    if (text.empty()) continue;
    if (text.back() != '\n') text += '\n';
    TextGroup* group = nullptr;
    for (TextGroup& known : groups) {
      if (known.text == text) group = &known;
    }
    if (group == nullptr) {
      groups.push_back({text, {}});
      group = &groups.back();
    }
    group->ranks.push_back(static_cast<int>(rank));
  }
  return groups;
}

// Rank 0 of comm gets every rank's text, and lengths holds their sizes there.
std::vector<char> GatherTexts(MPI_Comm comm, const std::string& text, std::vector<int>* lengths) {
  int length = static_cast<int>(text.size());
  lengths->assign(RankIn(comm) == 0 ? static_cast<size_t>(SizeOf(comm)) : 0, 0);
  CheckMpi(MPI_Gather(&length, 1, MPI_INT, lengths->data(), 1, MPI_INT, 0, comm), "MPI_Gather");
  std::vector<int> offsets(lengths->size());
  int total = 0;
  for (size_t i = 0; i < lengths->size(); ++i) {
    offsets[i] = total;
    total += (*lengths)[i];
  }
  std::vector<char> all(static_cast<size_t>(total) + 1);
  CheckMpi(MPI_Gatherv(text.data(), length, MPI_CHAR, all.data(), lengths->data(), offsets.data(),
                       MPI_CHAR, 0, comm),
           "MPI_Gatherv");
  return all;
}

// Rank 0: each distinct text once with its ranks, then the closing line naming the clients
// that failed.
void ReportSetUp(const std::vector<char>& all, const std::vector<int>& lengths,
                 const std::vector<int>& failures, const std::vector<std::string>& hosts) {
  for (const TextGroup& group : GroupTexts(all, lengths)) {
    fprintf(stderr, "zorbinel-swarm: %s:\n%s", DescribeRanks(group.ranks, hosts).c_str(),
            group.text.c_str());
  }
  std::vector<int> failedRanks;
  for (size_t i = 0; i < failures.size(); ++i) {
    if (failures[i] != 0) failedRanks.push_back(static_cast<int>(i));
  }
  if (!failedRanks.empty()) {
    ReportFailedClients("could not set up the run", failedRanks, static_cast<int>(failures.size()),
                        hosts);
  }
  fflush(stderr);
}

}  // namespace

int SetUpClients(MPI_Comm comm, const std::vector<std::string>& hosts, RunContext* run) {
  std::string messages;
  int failed = PrepareClientCollecting(run, &messages);

  std::vector<int> lengths;
  std::vector<char> all = GatherTexts(comm, messages, &lengths);
  std::vector<int> failures(lengths.size());
  CheckMpi(MPI_Gather(&failed, 1, MPI_INT, failures.data(), 1, MPI_INT, 0, comm), "MPI_Gather");
  if (RankIn(comm) == 0) ReportSetUp(all, lengths, failures, hosts);
  int failedClients = 0;
  CheckMpi(MPI_Allreduce(&failed, &failedClients, 1, MPI_INT, MPI_SUM, comm), "MPI_Allreduce");
  return failedClients;
}

void ReportFailedClients(const char* what, const std::vector<int>& ranks, int clients,
                         const std::vector<std::string>& hosts) {
  fprintf(stderr, "zorbinel-swarm: %zu of %d client%s %s (%s); no results.\n", ranks.size(),
          clients, clients == 1 ? "" : "s", what, DescribeRanks(ranks, hosts).c_str());
}
