/*
 * Checks DescribeRanks: ranks on one host are listed together and the host named once after them,
 * with hosts split by semicolons and one rank written singular.
 */
#include "swarm/rank_list.h"

#include <gtest/gtest.h>

namespace {

TEST(RankList, NamesEachHostOnceAfterItsRanks) {
  const std::vector<std::string> hosts = {"alpha", "alpha", "beta", "beta", "gamma"};
  struct Case {
    std::vector<int> ranks;
    const char* expected;
  } cases[] = {
      {{2}, "rank 2 on beta"},
      {{0, 1}, "ranks 0, 1 on alpha"},
      {{1, 2, 3}, "ranks 1 on alpha; 2, 3 on beta"},
      {{0, 3, 4}, "ranks 0 on alpha; 3 on beta; 4 on gamma"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeRanks(c.ranks, hosts), c.expected);
}

}  // namespace
