/*
 * Derives summaries from a launch record: the rate spread of the runs at one client count, and the
 * ranks grouped by data file.
 */
#include "swarm/launch_record.h"

CountSpread SpreadOfCount(const LaunchRecord& record, int clients) {
  CountSpread spread;
  spread.clients = clients;
  std::vector<double> rates;
  for (const RunFigures& run : record.runs) {
    if (run.clients == clients) rates.push_back(run.rate);
  }
  spread.runs = static_cast<int>(rates.size());
  spread.rate = SpreadOf(rates);
  return spread;
}

std::vector<FileRanks> DataFilesOf(const LaunchRecord& record) {
  std::vector<FileRanks> files;
  for (size_t rank = 0; rank < record.ranks.size(); ++rank) {
    const std::string& file = record.ranks[rank].dataFile;
    FileRanks* entry = nullptr;
    // Files keep the order of their first rank, a linear search finds an existing entry, and ranks
    // are added in ascending order.
    for (FileRanks& known : files) {
      if (known.file == file) entry = &known;
    }
    if (entry == nullptr) {
      files.push_back({file, {}});
      entry = &files.back();
    }
    entry->ranks.push_back(static_cast<int>(rank));
  }
  return files;
}
