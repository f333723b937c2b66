// The command line: the usage check and text, and the options read into the run settings.
#pragma once

#include <cstdint>

#include "driver/run.h"

constexpr int kDefaultTestType = 1;
constexpr int kDefaultRunTime = 10;
constexpr int kMaxLogFileNameLength = 254;

// Whether the arguments (argv[0] the program's name) ask for the usage text instead of a run:
// not one to four arguments after the name, or a data file name that is empty or has a
// question mark as its first or second character.
bool AsksForUsage(int argc, const char* const* argv);

// Writes the usage text to standard error; its list of test types comes from the table.
void PrintUsage();

// Reads the options after the data file name (argv[2] on): the test type and the run time into
// the run, the rest into the run settings; announces each /R on standard output. Options are taken
// from the last to the first, so the leftmost of a repeated option wins. Only the second character
// names an option, compared in upper case; the first, the switch character, is free.
void ReadOptions(int argc, const char* const* argv, RunContext* run);

// Reads a decimal integer as atol does (leading white space, an optional sign, digits up to
// the first other character; none gives 0), saturated to the signed 32-bit range.
int32_t ReadNumber(const char* text);
