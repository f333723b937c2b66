/*
 * Sends standard error into an unlinked temporary file until EndErrorCapture restores it and reads
 * the file back; End returns "" when no capture began.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "swarm/error_capture.h"

bool BeginErrorCapture(ErrorCapture* capture) {
  char name[] = "/tmp/zorbinel-swarm-XXXXXX";
  int file = mkstemp(name);
  if (file < 0) return false;
  // Unlinked at once, the file lives only through its descriptor and disappears when the
  // descriptor closes.
  unlink(name);
  // Text already buffered goes to the real standard error before the switch.
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(file, STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(file);
    return false;
  }
  capture->savedDescriptor = saved;
  capture->captureDescriptor = file;
  return true;
}

std::string EndErrorCapture(ErrorCapture* capture) {
  std::string text;
  if (capture->captureDescriptor < 0) return text;
  fflush(stderr);
  dup2(capture->savedDescriptor, STDERR_FILENO);
  close(capture->savedDescriptor);
  char buffer[4096];
  ssize_t got = 0;
  off_t offset = 0;
  // pread from offset 0, because the shared file position sits at the end after the writes.
  while ((got = pread(capture->captureDescriptor, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  close(capture->captureDescriptor);
  capture->savedDescriptor = -1;
  capture->captureDescriptor = -1;
  return text;
}
