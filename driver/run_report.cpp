#include "driver/run_report.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "driver/platform.h"

void AppendLogLine(const char* logFileName, float rate) {
  FILE* log = OpenLogForAppend(logFileName);
  if (log == nullptr) return;
  struct tm local;
  if (!ToLocalTime(time(nullptr), &local)) memset(&local, 0, sizeof local);
  char when[50];
  strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &local);
  fprintf(log, "%s, %-12.3f\n", when, rate);
  fclose(log);
}
