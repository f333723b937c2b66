// Each client's own data file (--file-per-client): a pattern in which %r stands for the
// client's rank, %h for its host's name and %% for one percent sign, so that many clients load
// a file server with many open files rather than one.
#pragma once

#include <string>

#include "swarm/options.h"

// What is wrong with a pattern, or "" when nothing is: a % followed by anything but r, h or %,
// or a pattern with neither %r nor %h (every client would share one file).
std::string FilePatternFault(const std::string& pattern);

// The pattern with %r, %h and %% replaced; a pattern at fault is expanded as far as it goes.
std::string ExpandFilePattern(const std::string& pattern, int rank, const std::string& host);

// The data file of the client of this rank on this host: --file-per-client's expanded, or
// else the one data file.
std::string ClientDataFile(const SwarmOptions& options, int rank, const std::string& host);
