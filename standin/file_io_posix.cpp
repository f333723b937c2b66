// File access of the stand-in engine on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "standin/file_io.h"

FileOpenStatus EngineFileOpen(const char* path, EngineFile* file, uint64_t* size) {
  int fd = -1;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block Open
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        return FileOpenStatus::kNotFound;
      case EACCES:
      case EPERM:
        return FileOpenStatus::kAccessDenied;
      case EISDIR:
        return FileOpenStatus::kIsDirectory;
      default:
        return FileOpenStatus::kOtherError;
    }
  }
  // The end's offset is the size, and asking for it costs less than fstat (much less on
  // overlay file systems). Pipes, and directories on some file systems, have none: fstat says
  // what they are. A directory that does have one fails the header's first read, and Open
  // then asks EngineFileIsDirectory.
  off_t end = lseek(fd, 0, SEEK_END);
  if (end >= 0) {
    *file = fd;
    *size = static_cast<uint64_t>(end);
    return FileOpenStatus::kOpened;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return FileOpenStatus::kOtherError;
  }
  if (S_ISDIR(status.st_mode)) {
    close(fd);
    return FileOpenStatus::kIsDirectory;
  }
  *file = fd;
  *size = static_cast<uint64_t>(status.st_size);
  return FileOpenStatus::kOpened;
}

bool EngineFileReadUpTo(EngineFile file, uint64_t offset, void* buffer, size_t count, size_t* got) {
  auto* at = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t read =
        pread(static_cast<int>(file), at + done, count - done, static_cast<off_t>(offset + done));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) break;
    done += static_cast<size_t>(read);
  }
  *got = done;
  return true;
}

bool EngineFileReadAt(EngineFile file, uint64_t offset, void* buffer, size_t count) {
  size_t got = 0;
  return EngineFileReadUpTo(file, offset, buffer, count, &got) && got == count;
}

bool EngineFileIsDirectory(EngineFile file) {
  struct stat status {};
  return fstat(static_cast<int>(file), &status) == 0 && S_ISDIR(status.st_mode);
}

void EngineFileClose(EngineFile file) {
  close(static_cast<int>(file));
}
