// Rank 0, before the first run: whether the JSON document and the results log can be written,
// so that a launch never runs for minutes to lose its results to a mistyped folder.
#pragma once

#include "swarm/options.h"

// True when every requested output can be written; otherwise writes why to standard error.
// Leaves no file behind that was not there before.
bool OutputsWritable(const SwarmOptions& options);
