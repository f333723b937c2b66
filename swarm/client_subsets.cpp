/*
 * Deals ranks round robin over their hosts. For example, hosts {a, a, b, b} with 2 clients group
 * as a: [0, 1] and b: [2, 3]; round 0 takes ranks 0 and 2.
 */
#include "swarm/client_subsets.h"

#include <algorithm>

std::vector<int> ClientsOfRun(const std::vector<std::string>& hosts, int clients) {
  // Each host's ranks, ascending; hosts in the order their first rank comes.
  std::vector<std::vector<int>> byHost;
  std::vector<std::string> names;
  for (size_t rank = 0; rank < hosts.size(); ++rank) {
    auto known = std::find(names.begin(), names.end(), hosts[rank]);
    if (known == names.end()) {
      names.push_back(hosts[rank]);
      byHost.emplace_back();
      known = names.end() - 1;
    }
    byHost[static_cast<size_t>(known - names.begin())].push_back(static_cast<int>(rank));
  }
  std::vector<int> chosen;
  for (size_t round = 0; static_cast<int>(chosen.size()) < clients; ++round) {
    bool any = false;
    for (const std::vector<int>& ranks : byHost) {
      if (round >= ranks.size() || static_cast<int>(chosen.size()) >= clients) continue;
      chosen.push_back(ranks[round]);
      any = true;
    }
    // A round that adds nothing ends the loop, so asking for more clients than there are ranks
    // returns every rank.
    if (!any) break;
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}
