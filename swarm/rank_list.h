// How failures name the clients they hit.
#pragma once

#include <string>
#include <vector>

// "rank 2 on hostA", or "ranks 0, 1 on hostA; 3 on hostB" (ranks ascending, hosts by rank).
std::string DescribeRanks(const std::vector<int>& ranks, const std::vector<std::string>& hosts);
