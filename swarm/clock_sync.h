// Rank 0's side of matching the clocks: a few readings from each rank in turn (the other ranks
// answer kCommandClock at once in their command loop, follower.cpp).
#pragma once

#include <string>
#include <vector>

#include "swarm/clock_offset.h"
#include "swarm/post.h"

// Every rank's clock against rank 0's, by rank (rank 0's own is zero). Aborts the launch at the
// bound, naming a rank that does not answer.
std::vector<ClockOffset> MeasureClocks(const Post& post, const std::vector<std::string>& hosts);

// The longest round trip of the measurement (twice the largest error).
int64_t LongestRoundTripNs(const std::vector<ClockOffset>& clocks);
