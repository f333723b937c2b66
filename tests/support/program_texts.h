// What zorbinel writes, as every test of the built programs expects it: the fixed texts, the
// names of the test types, the engine's status messages, and patterns (expected_output.h) of
// the lines that carry a time or a rate.
#pragma once

#include <string>

// The first line on standard error of every run.
extern const char kBanner[];

// The usage text after the banner.
extern const char kUsage[];

// The time-stamped progress lines, the rate line, and a line of the results log.
extern const char kStartingLine[];
extern const char kEndingLine[];
extern const char kRateLine[];
extern const char kLogLine[];

// The name that zorbinel announces for test types 1 to 6, 11 and 12; "Undefined" for others.
std::string TestName(int testType);

// The line that CallEngine writes for a status, or "" for the statuses it keeps quiet.
std::string EngineStatusMessage(int status, int operation, const std::string& fileName);
