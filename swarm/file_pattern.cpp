/*
 * Checks and expands --file-per-client patterns; FilePatternFault rejects what ExpandFilePattern
 * would otherwise expand loosely.
 */
#include "swarm/file_pattern.h"

std::string FilePatternFault(const std::string& pattern) {
  bool perClient = false;
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%') continue;
    char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
    if (next != 'r' && next != 'h' && next != '%') {
      return next == '\0' ? "a lone % ends the pattern; write %% for a percent sign"
                          : std::string("%") + next + " is none of %r (rank), %h (host) and %%";
    }
    // %% alone does not make a pattern per client: "data%%" is at fault, while "d%r" passes.
    perClient = perClient || next != '%';
    ++at;
  }
  return perClient ? std::string() : "the pattern needs %r (rank) or %h (host)";
}

std::string ExpandFilePattern(const std::string& pattern, int rank, const std::string& host) {
  std::string name;
  for (size_t at = 0; at < pattern.size(); ++at) {
    // A trailing % or a % before any other letter falls to the else branch and is copied as it
    // stands, so "a%x" stays "a%x".
    char next = pattern[at] == '%' && at + 1 < pattern.size() ? pattern[at + 1] : '\0';
    if (next == 'r') {
      name += std::to_string(rank);
    } else if (next == 'h') {
      name += host;
    } else if (next == '%') {
      name += '%';
    } else {
      name += pattern[at];
      continue;
    }
    ++at;
  }
  return name;
}

std::string ClientDataFile(const SwarmOptions& options, int rank, const std::string& host) {
  // Without a pattern every rank gets the same data file.
  if (options.filePerClient.empty()) return options.dataFile;
  return ExpandFilePattern(options.filePerClient, rank, host);
}
