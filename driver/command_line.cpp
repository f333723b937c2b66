/*
 * Checks the arguments and prints the usage text. It then turns each option after the data file
 * name into a change of the RunContext or of the run-settings globals; ReadNumber parses the
 * values of /R and /T.
 */
#include "driver/command_line.h"

#include <cctype>
#include <cstdio>

#include "driver/run_settings.h"
#include "driver/test_types.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool AsksForUsage(int argc, const char* const* argv) {
  if (argc < 2 || argc > 5) return true;
  const char* dataFileName = argv[1];
  // dataFileName[1] is read only when the first character is not the terminator, so a
  // one-character name reads its own terminator there.
  return dataFileName[0] == '\0' || dataFileName[0] == '?' || dataFileName[1] == '?';
}

void PrintUsage() {
  fprintf(stderr, "\nUsage:  ZORBINEL Filename [/R#] [/T#] [/Llogfile]\n\n");
  fprintf(stderr, "    This command stress tests a database engine or file server.\n");
  fprintf(stderr, "    Use the /R# option to specify the run time in seconds (default=10).\n");
  fprintf(stderr, "    Use the /T# option to specify the test type from this list.\n");
  for (int number = 0; number < kTestTypeCount; ++number) {
    const TestType* type = FindTestType(number);
    // A type left out of this list can still be chosen with /T.
    if (!type->inUsage) continue;
    fprintf(stderr, "%8d: %s%s.\n", number, type->name,
            number == kDefaultTestType ? " (Default)" : "");
  }
  fprintf(stderr, "    Use the /L option to specify the log file to write results.\n");
  fprintf(stderr, "    Use the /H option to calculate and display a histogram.\n");
}

void ReadOptions(int argc, const char* const* argv, RunContext* run) {
  for (int i = argc - 1; i >= 2; --i) {
    const char* option = argv[i];
    if (option[0] == '\0' || option[1] == '\0') continue;  // no second character
    const char* value = option + 2;
    switch (toupper(static_cast<unsigned char>(option[1]))) {
      case 'R': {
        int32_t seconds = ReadNumber(value);
        // A run time below one second, as from /R0, /R-5 or a bare /R, becomes 1.
        run->runTime = seconds >= 1 ? seconds : 1;
        printf("Running for %d second%s...\n", run->runTime, run->runTime == 1 ? "" : "s");
        break;
      }
      case 'T':
        SetTestType(run, ReadNumber(value));
        break;
      case 'L':
        LogEnabled = 1;
        // A longer name is cut to kMaxLogFileNameLength characters and always ends in a
        // terminator.
        snprintf(LogFileName, kMaxLogFileNameLength + 1, "%s", value);
        break;
      case 'H':
        HistogramEnabled = 1;
        break;
      case 'D':
        DebugLevel = 2;
        break;
      default:
        break;
    }
  }
}

int32_t ReadNumber(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Accumulate the magnitude, stopping at the first value past the 32-bit range so that any
  // number of digits stays safe.
  constexpr int64_t kPastRange = int64_t{INT32_MAX} + 2;
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Once the magnitude reaches kPastRange (2147483649), further digits are skipped:
    // "99999999999" stops at 9999999999 and saturates to INT32_MAX, while "-2147483648" is exactly
    // in range and gives INT32_MIN.
    if (magnitude < kPastRange) magnitude = magnitude * 10 + (*text - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
