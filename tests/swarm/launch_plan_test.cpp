// What a launch plans before it runs: the client counts, which ranks make each run, how long the
// launch may take, how late a client may end, and how ranks are named.
#include <gtest/gtest.h>

#include "swarm/client_subsets.h"
#include "swarm/options.h"
#include "swarm/rank_list.h"
#include "swarm/run_figures.h"

namespace {

TEST(ClientsOfRun, DealsClientsRoundRobinOverTheHosts) {
  // By slot (0, 1 on a; 2, 3 on b), by node (a, b, a, b), uneven hosts, one host.
  const std::vector<std::string> bySlot = {"a", "a", "b", "b"};
  const std::vector<std::string> byNode = {"a", "b", "a", "b"};
  const std::vector<std::string> uneven = {"a", "a", "a", "b", "c", "c"};
  const std::vector<std::string> single = {"a", "a", "a"};
  struct Case {
    const std::vector<std::string>* hosts;
    int clients;
    std::vector<int> expected;
  } cases[] = {
      {&bySlot, 1, {0}},          {&bySlot, 2, {0, 2}},
      {&bySlot, 3, {0, 1, 2}},    {&bySlot, 4, {0, 1, 2, 3}},
      {&byNode, 2, {0, 1}},       {&byNode, 3, {0, 1, 2}},
      {&uneven, 2, {0, 3}},       {&uneven, 3, {0, 3, 4}},
      {&uneven, 4, {0, 1, 3, 4}}, {&uneven, 5, {0, 1, 3, 4, 5}},
      {&single, 2, {0, 1}},       {&single, 5, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientsOfRun(*c.hosts, c.clients), c.expected) << c.clients;
  }
}

TEST(LaunchPlan, CountsTimeoutAndTolerance) {
  EXPECT_EQ(ClientCounts(1, true), (std::vector<int>{1}));
  EXPECT_EQ(ClientCounts(6, true), (std::vector<int>{1, 2, 4, 6}));
  EXPECT_EQ(ClientCounts(8, true), (std::vector<int>{1, 2, 4, 8}));
  EXPECT_EQ(ClientCounts(8, false), (std::vector<int>{8}));

  // The planned length (seconds x client counts x repeat) and a minute; or as given.
  SwarmOptions options;
  options.seconds = 10;
  EXPECT_EQ(TimeoutSeconds(options, 8), 70);
  options.sweep = true;
  options.repeat = 3;
  EXPECT_EQ(TimeoutSeconds(options, 8), 10 * 4 * 3 + 60);
  options.timeout = 5;
  EXPECT_EQ(TimeoutSeconds(options, 8), 5);

  // A tenth of the run, at least half a second, at most a second.
  EXPECT_EQ(LateToleranceNs(1), 500000000);
  EXPECT_EQ(LateToleranceNs(5), 500000000);
  EXPECT_EQ(LateToleranceNs(7), 700000000);
  EXPECT_EQ(LateToleranceNs(10), 1000000000);
  EXPECT_EQ(LateToleranceNs(3600), 1000000000);
}

TEST(LaunchPlan, RepeatAndTimeoutAreRead) {
  struct Case {
    std::vector<const char*> args;
    ParseOutcome outcome;
    int repeat;
    int timeout;
  } cases[] = {
      {{"sample.dat"}, kParsedRun, 1, 0},
      {{"sample.dat", "--repeat", "5", "--timeout", "30"}, kParsedRun, 5, 30},
      {{"sample.dat", "--repeat", "0"}, kParsedBad, 0, 0},
      {{"sample.dat", "--timeout", "0"}, kParsedBad, 0, 0},
      {{"sample.dat", "--timeout", "-5"}, kParsedBad, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("zorbinel-swarm")};
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    SwarmOptions options;
    std::string answer;
    ParseOutcome outcome =
        ParseSwarmOptions(static_cast<int>(argv.size()), argv.data(), &options, &answer);
    EXPECT_EQ(outcome, c.outcome) << c.args.size();
    if (outcome != kParsedRun) continue;
    EXPECT_EQ(options.repeat, c.repeat);
    EXPECT_EQ(options.timeout, c.timeout);
    EXPECT_EQ(options.commandLine.size(), argv.size());
  }
}

TEST(RankList, RangesJoinConsecutiveRanks) {
  struct Case {
    std::vector<int> ranks;
    const char* expected;
  } cases[] = {
      {{2}, "rank 2"},
      {{0, 1}, "ranks 0-1"},
      {{0, 1, 2, 3, 7, 9, 10}, "ranks 0-3, 7, 9-10"},
      {{1, 3, 5}, "ranks 1, 3, 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(RankRanges(c.ranks), c.expected);
}

}  // namespace
