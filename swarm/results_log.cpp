/*
 * Opens the log for appending and writes the local time, then the rate as a 12-wide, three-decimal
 * field; success also needs the close to succeed.
 */
#include "swarm/results_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "driver/platform.h"

bool AppendResultsLine(const char* logName, double rate) {
  FILE* log = OpenLogForAppend(logName);
  if (log == nullptr) return false;
  struct tm local;
  if (!ToLocalTime(time(nullptr), &local)) memset(&local, 0, sizeof local);
  char when[50];
  strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &local);
  fprintf(log, "%s, %-12.3f\n", when, rate);
  return fclose(log) == 0;
}
