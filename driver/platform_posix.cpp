// The driver's needs of the operating system on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "driver/platform.h"

namespace {

int64_t RealTimeMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

constexpr int64_t kNsPerMs = 1000000;

// Taken together while the program starts.
const int64_t ProcessStartNs = MonotonicNs();
const int64_t WallClockAtStartMs = RealTimeMs();

// A closed standard descriptor would be the lowest free one, handed to the next file opened.
// /dev/null opened for reading only takes its place: every write to it fails with EBADF.
void HoldClosedDescriptor(int descriptor) {
  if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return;
  int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (placeholder < 0 || placeholder == descriptor) return;
  dup2(placeholder, descriptor);
  close(placeholder);
}

}  // namespace

void PrepareStandardStreams() {
  signal(SIGPIPE, SIG_IGN);
  for (int descriptor = 0; descriptor <= 2; ++descriptor) HoldClosedDescriptor(descriptor);
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int64_t RunClockMs() {
  return (MonotonicNs() - ProcessStartNs) / kNsPerMs;
}

void WallClockNow(time_t* seconds, unsigned short* milliseconds) {
  int64_t now = WallClockAtStartMs + RunClockMs();
  *seconds = static_cast<time_t>(now / 1000);
  *milliseconds = static_cast<unsigned short>(now % 1000);
}

bool ToLocalTime(time_t seconds, struct tm* local) {
  return localtime_r(&seconds, local) != nullptr;
}

// POSIX streams have no text mode; append mode makes each write land at the end in one step.
FILE* OpenLogForAppend(const char* name) {
  return fopen(name, "a+");
}

// O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and its reads return at
// once instead of waiting for data; regular files are not affected. A directory opens for
// reading here (Windows refuses it): telling it apart would take a system call per iteration.
OsFileHandle OsOpenForReading(const char* name) {
  int file = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return file < 0 ? kInvalidOsFile : file;
}

void OsRead(OsFileHandle file, void* buffer, unsigned long count) {
  ssize_t bytesRead = read(static_cast<int>(file), buffer, count);
  (void)bytesRead;  // a short or failed read still counts as the iteration's read
}

void OsClose(OsFileHandle file) {
  close(static_cast<int>(file));
}
