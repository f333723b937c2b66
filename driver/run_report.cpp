/*
 * Appends one time-stamped line with the rate and extra fields to the results log, opening and
 * closing the file for each line.
 */
#include "driver/run_report.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "driver/platform.h"

bool AppendLogLine(const char* logFileName, double rate, const char* fields) {
  FILE* log = OpenLogForAppend(logFileName);
  if (log == nullptr) return false;
  struct tm local;
  // The date comes from the system clock, not from the run clock.
  if (!ToLocalTime(time(nullptr), &local)) memset(&local, 0, sizeof local);
  char when[50];
  strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &local);
  bool written = fprintf(log, "%s, %-12.3f%s\n", when, rate, fields) > 0;
  return fclose(log) == 0 && written;
}
