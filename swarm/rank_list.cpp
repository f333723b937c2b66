/*
 * Turns rank lists into the text of failure messages and report notes. DescribeRanks groups ranks
 * by host as it walks the list, and RankRanges collapses consecutive ranks into ranges.
 */
#include "swarm/rank_list.h"

std::string DescribeRanks(const std::vector<int>& ranks, const std::vector<std::string>& hosts) {
  std::string text = ranks.size() == 1 ? "rank " : "ranks ";
  std::string host;
  for (size_t i = 0; i < ranks.size(); ++i) {
    // hosts is indexed by rank value, so it needs an entry for every listed rank. A host is named
    // each time it changes from the previous rank's host.
    const std::string& next = hosts[static_cast<size_t>(ranks[i])];
    if (i > 0) text += next == host ? ", " : " on " + host + "; ";
    host = next;
    text += std::to_string(ranks[i]);
  }
  return text + " on " + host;
}

std::string RankRanges(const std::vector<int>& ranks) {
  std::string text = ranks.size() == 1 ? "rank " : "ranks ";
  for (size_t i = 0; i < ranks.size();) {
    size_t last = i;
    while (last + 1 < ranks.size() && ranks[last + 1] == ranks[last] + 1) ++last;
    if (i > 0) text += ", ";
    text += std::to_string(ranks[i]);
    if (last > i) text += "-" + std::to_string(ranks[last]);
    i = last + 1;
  }
  return text;
}
