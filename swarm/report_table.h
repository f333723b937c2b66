// The results on standard output: a header that says what was run and how latency is counted,
// then one row per run, with notes for late clients and data files that are directories and,
// with --per-client, one line per client under it; with --repeat, a line per client count with
// the median and spread of its runs.
// A run at a fixed rate has its own columns: the target and the achieved rate, the schedule lag
// and, with --latency-limit, the late and skipped iterations.
#pragma once

#include <string>

#include "swarm/launch_record.h"
#include "swarm/options.h"

void PrintTableHeader(const SwarmOptions& options, const LaunchRecord& record);
void PrintRunRow(const SwarmOptions& options, const RunFigures& run,
                 const std::vector<std::string>& hosts);
void PrintSpreadRow(const CountSpread& spread);

// The second line of the header: how latency is counted, and why.
std::string LatencyLine(const SwarmOptions& options, const LaunchRecord& record);

// What a fixed rate adds to a client count's line in the results log, after zorbinel's date
// and rate: ", target R, p99_ns N, lag_p99_ns N", and with --latency-limit ", late N, skipped
// N". Over repeated runs: late and skipped summed, the p99s the largest.
std::string RateLogFields(const LaunchRecord& record, int clients, bool limited);

// What --latency-limit adds to the line of a client count run as fast as it goes: ", late N",
// summed over repeated runs.
std::string LateLogField(const LaunchRecord& record, int clients);
