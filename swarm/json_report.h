// The JSON document of --json: the launch's settings and every run's figures (docs/SWARM.md).
#pragma once

#include <string>
#include <vector>

#include "swarm/gather.h"
#include "swarm/options.h"

// Writes the document under a temporary name in the same folder, then renames it: a reader
// never sees part of one. False (with the reason on standard error, nothing left behind) when
// it could not be written.
bool WriteJsonReport(const SwarmOptions& options, int clients, int batchSize,
                     const std::vector<RunFigures>& runs);

// The document's text.
std::string JsonReportText(const SwarmOptions& options, int clients, int batchSize,
                           const std::vector<RunFigures>& runs);
