// The JSON document of --json: the launch's settings and provenance, every completed run's
// figures, the spread of each client count's runs, and the run that failed (docs/SWARM.md).
#pragma once

#include <string>

#include "swarm/launch_record.h"
#include "swarm/options.h"

// Writes the document under a temporary name in the same folder, then renames it: a reader
// never sees part of one. False (with the reason on standard error, nothing left behind) when
// it could not be written.
bool WriteJsonReport(const SwarmOptions& options, const LaunchRecord& record);

// The document's text.
std::string JsonReportText(const SwarmOptions& options, const LaunchRecord& record);

// The name the document is first written under, in the same folder.
std::string TemporaryJsonName(const std::string& name);
