// The bare system-call loops that zorbinel's test types 11, 12 and 1 are measured against: the
// same open, reads and close on the same file, in the same batches of 50, with nothing else.
// For type 1 (the engine's Open and Close) that is the least an Open of a data file must do:
// open, read the 4096-byte header page, close.
//
//   zorbinel-bare-os FILE 1|11|12 SECONDS
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/peers/timed_batches.h"

// Same size, alignment and role as zorbinel's DataBuffer (the kernel's copy of a read is
// slower into a buffer off a cache line); visible outside so the reads into it stay.
alignas(64) unsigned char BareBuffer[260000];

namespace {

constexpr int kBatchSize = 50;
constexpr size_t kHeaderPageSize = 4096;

// Types 11 and 12 stop the run when the file does not open; so does this loop.
bool OpenCloseBatch(const char* name) {
  for (int i = 0; i < kBatchSize; ++i) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

bool OpenReadCloseBatch(const char* name) {
  for (int i = 0; i < kBatchSize; ++i) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // As in type 12, what the reads return is not looked at.
    (void)!read(fd, BareBuffer, 512);
    (void)!read(fd, BareBuffer, 16384);
    close(fd);
  }
  return true;
}

bool OpenHeaderCloseBatch(const char* name) {
  for (int i = 0; i < kBatchSize; ++i) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = pread(fd, BareBuffer, kHeaderPageSize, 0);
    close(fd);
    if (got != static_cast<ssize_t>(kHeaderPageSize)) return false;
  }
  return true;
}

int Usage() {
  fprintf(stderr, "usage: zorbinel-bare-os FILE 1|11|12 SECONDS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const char* name = argv[1];
  bool (*batch)(const char*) = nullptr;
  if (strcmp(argv[2], "1") == 0) batch = OpenHeaderCloseBatch;
  if (strcmp(argv[2], "11") == 0) batch = OpenCloseBatch;
  if (strcmp(argv[2], "12") == 0) batch = OpenReadCloseBatch;
  if (batch == nullptr) return Usage();
  int seconds = ParseSeconds(argv[3]);

  long count = 0;
  int64_t start = RunClockMs();
  for (;;) {
    if (!batch(name)) {
      fprintf(stderr, "File Open Failed\r\n");
      return 1;
    }
    count += kBatchSize;
    if (WholeSecondsBetween(start, RunClockMs()) >= seconds) break;
  }
  PrintRate(count, start, RunClockMs());
  return 0;
}
