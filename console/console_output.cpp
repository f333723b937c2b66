#include "console/console_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

int FirstOutputError = 0;

void FlushStandardOutput() {
  if (fflush(stdout) != 0 && FirstOutputError == 0) FirstOutputError = errno != 0 ? errno : EIO;
}

}  // namespace

void PrintError(const char* format, ...) {
  FlushStandardOutput();
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
}

int FinishStandardOutput() {
  FlushStandardOutput();
  // A write that failed inside printf leaves the error mark without a failing flush.
  if (FirstOutputError == 0 && ferror(stdout)) FirstOutputError = EIO;
  return FirstOutputError;
}
