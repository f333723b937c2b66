// How failures and reports name the clients they concern.
#pragma once

#include <string>
#include <vector>

// "rank 2 on hostA", or "ranks 0, 1 on hostA; 3 on hostB" (ranks ascending, hosts by rank).
std::string DescribeRanks(const std::vector<int>& ranks, const std::vector<std::string>& hosts);

// "rank 2", or "ranks 0-3, 7, 9-10" (ranks ascending; runs of consecutive ranks joined).
std::string RankRanges(const std::vector<int>& ranks);
