// The results on standard output: a header that says what was run and how latency is counted,
// then one row per run and, with --per-client, one line per client under it.
#pragma once

#include "swarm/gather.h"
#include "swarm/options.h"

void PrintTableHeader(const SwarmOptions& options, int clients, int batchSize);
void PrintRunRow(const RunFigures& run, bool perClient);
