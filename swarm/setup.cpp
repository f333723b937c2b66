#include "swarm/setup.h"

#include <mpi.h>

#include <cstdint>
#include <cstdio>

#include "driver/timed_run.h"
#include "swarm/error_capture.h"
#include "swarm/rank_list.h"

namespace {

// Types 2 to 9 open the file in the set-up; for the others the first iteration is the first
// that touches it, so one iteration is tried here.
int PrepareClient(const SwarmOptions& options, char* keyBuffer) {
  const char* file = options.dataFile.c_str();
  if (PrepareRun(options.testType, file, keyBuffer) != 0) return 1;
  if (options.testType >= 2 && options.testType <= 9) return 0;
  int64_t tried = 0;
  return RunBatch(options.testType, file, 1, &tried);
}

struct TextGroup {
  std::string text;
  std::vector<int> ranks;
};

// Rank 0: every rank's held-back text, grouped by text in the order of the first rank.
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

}  // namespace

int SetUpClients(const SwarmOptions& options, const std::vector<std::string>& hosts,
                 char* keyBuffer) {
  ErrorCapture capture;
  bool capturing = BeginErrorCapture(&capture);
  int failed = PrepareClient(options, keyBuffer);
  std::string text = capturing ? EndErrorCapture(&capture) : std::string();

  int rank = 0;
  int size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  int length = static_cast<int>(text.size());
  std::vector<int> lengths(rank == 0 ? static_cast<size_t>(size) : 0);
  MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  std::vector<int> offsets(lengths.size());
  int total = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    offsets[i] = total;
    total += lengths[i];
  }
  std::vector<char> all(static_cast<size_t>(total) + 1);
  MPI_Gatherv(text.data(), length, MPI_CHAR, all.data(), lengths.data(), offsets.data(), MPI_CHAR,
              0, MPI_COMM_WORLD);
  std::vector<int> failures(lengths.size());
  MPI_Gather(&failed, 1, MPI_INT, failures.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);

  if (rank == 0) {
    for (const TextGroup& group : GroupTexts(all, lengths)) {
      fprintf(stderr, "zorbinel-swarm: %s:\n%s", DescribeRanks(group.ranks, hosts).c_str(),
              group.text.c_str());
    }
    std::vector<int> failedRanks;
    for (size_t i = 0; i < failures.size(); ++i) {
      if (failures[i] != 0) failedRanks.push_back(static_cast<int>(i));
    }
    if (!failedRanks.empty())
      ReportFailedClients("could not set up the run", failedRanks, size, hosts);
    fflush(stderr);
  }
  int failedClients = 0;
  MPI_Allreduce(&failed, &failedClients, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  return failedClients;
}

void ReportFailedClients(const char* what, const std::vector<int>& ranks, int clients,
                         const std::vector<std::string>& hosts) {
  fprintf(stderr, "zorbinel-swarm: %zu of %d client%s %s (%s); no results.\n", ranks.size(),
          clients, clients == 1 ? "" : "s", what, DescribeRanks(ranks, hosts).c_str());
}
