#include "console/console_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/stop_signals.h"

namespace {

int FirstOutputError = 0;

void FlushStandardOutput() {
  if (fflush(stdout) != 0 && FirstOutputError == 0) FirstOutputError = errno != 0 ? errno : EIO;
}

// Both streams sent into one file keep the program's order.
void WriteToStandardError(void*, const char* text, size_t length) {
  FlushStandardOutput();
  fwrite(text, 1, length, stderr);
}

MessageSink CurrentSink = {WriteToStandardError, nullptr};

// At exit, what is still held goes out before a stop signal that waited for it ends the
// process (by the signal, whatever status the program returned).
void HandOnAtExit() {
  HandOnStandardOutput();
}

}  // namespace

MessageSink StandardErrorSink() {
  return {WriteToStandardError, nullptr};
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink previous = CurrentSink;
  CurrentSink = sink;
  return previous;
}

void PrintError(const char* format, ...) {
  // Messages are one or two lines with a file name at most; a longer one is formatted again
  // into storage of its size.
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  auto size = static_cast<size_t>(length);
  if (size < sizeof text) {
    va_end(again);
    CurrentSink.write(CurrentSink.context, text, size);
    return;
  }
  std::vector<char> longer(size + 1);
  vsnprintf(longer.data(), longer.size(), format, again);
  va_end(again);
  CurrentSink.write(CurrentSink.context, longer.data(), size);
}

int FinishStandardOutput() {
  FlushStandardOutput();
  // A write that failed inside printf leaves the error mark without a failing flush.
  if (FirstOutputError == 0 && ferror(stdout)) FirstOutputError = EIO;
  return FirstOutputError;
}

void HoldStandardOutput() {
  static const bool kHandedOnAtExit = atexit(HandOnAtExit) == 0;
  (void)kHandedOnAtExit;
  HoldStopSignals();
}

void HandOnStandardOutput() {
  FlushStandardOutput();
  ReleaseStopSignals();
}

void PrintTrace(const char* format, ...) {
  bool held = HoldStopSignals();
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
  va_end(arguments);
  FlushStandardOutput();
  if (!held) ReleaseStopSignals();
}
