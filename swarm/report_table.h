// The results on standard output: a header that says what was run and how latency is counted,
// then one row per run, with notes for late clients and data files that are directories and,
// with --per-client, one line per client under it; with --repeat, a line per client count with
// the median and spread of its runs.
#pragma once

#include "swarm/launch_record.h"
#include "swarm/options.h"

void PrintTableHeader(const SwarmOptions& options, const LaunchRecord& record);
void PrintRunRow(const RunFigures& run, const std::vector<std::string>& hosts, bool perClient);
void PrintSpreadRow(const CountSpread& spread);
