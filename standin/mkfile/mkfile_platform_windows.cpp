/*
 * The Windows side of mkfile's platform layer. It provides worker threads over CreateThread,
 * checks on the target path and free space, and an output file. The output file is written under a
 * temporary name in the target's directory and then moved onto the target. Creating that file
 * records its path for the interrupt handler, which RemoveOnInterrupt installs; publishing the
 * file, discarding it or calling StopRemovingOnInterrupt clears that path again. Each write
 * carries its own offset, so several workers can fill one file at the same time.
 */
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/mkfile/mkfile_platform.h"

namespace {

// The path the interrupt handler deletes. A first byte of '\0' means there is nothing to delete.
char PathToRemove[MAX_PATH * 4];
// The message is formatted in advance into a fixed buffer, so the handler only has to write it
// out.
char InterruptMessage[MAX_PATH * 4 + 128];
// These flags are read by the signal handler, hence sig_atomic_t. RemovalArmed gates everything
// the handler does.
volatile sig_atomic_t RemovalArmed = 0;
volatile sig_atomic_t StderrLineOpen = 0;
// Each WriteFile call takes at most 1 GiB, because its count is a DWORD. For example, a 3 GiB
// write becomes three calls.
constexpr unsigned kLargestWrite = 1u << 30;

// If armed, the handler deletes the temporary file. It ends any open progress line so the message
// starts on its own line, and then writes the message. It then restores the default action and
// re-raises the signal, so the process still ends the way that signal normally ends it.
void RemoveAndDie(int signalNumber) {
  if (RemovalArmed) {
    if (PathToRemove[0] != '\0') DeleteFileA(PathToRemove);
    if (StderrLineOpen) _write(2, "\n", 1);
    _write(2, InterruptMessage, static_cast<unsigned>(strlen(InterruptMessage)));
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

int Descriptor(const OutputFile& file) {
  return static_cast<int>(file.handle);
}

void CloseOutput(OutputFile* file) {
  // A negative handle marks the file as already closed, so closing it twice does nothing.
  if (file->handle >= 0) _close(Descriptor(*file));
  file->handle = -1;
}

// A short name of our own: the target's name may already be as long as names can be.
std::string TemporaryName(const std::string& directory) {
  // The process id and a per-process counter keep successive temporary names apart within one
  // directory.
  static unsigned counter = 0;
  return directory + "\\.zorbinel-mkfile-" + std::to_string(_getpid()) + "-" +
         std::to_string(counter++) + ".tmp";
}

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct WorkerStart {
  void (*task)(void*);
  void* argument;
};

// The thread owns its WorkerStart and frees it once the task returns.
DWORD WINAPI RunWorker(LPVOID start) {
  auto* what = static_cast<WorkerStart*>(start);
  what->task(what->argument);
  delete what;
  return 0;
}

}  // namespace

bool StartWorker(void (*task)(void*), void* argument, Worker* worker) {
  auto* start = new WorkerStart{task, argument};
  HANDLE thread = CreateThread(nullptr, 0, RunWorker, start, 0, nullptr);
  if (thread == nullptr) {
    // The thread was never started, so the start block is freed here instead.
    delete start;
    return false;
  }
  worker->handle = reinterpret_cast<intptr_t>(thread);
  return true;
}

void JoinWorker(Worker* worker) {
  HANDLE thread = reinterpret_cast<HANDLE>(worker->handle);  // NOLINT(performance-no-int-to-ptr)
  WaitForSingleObject(thread, INFINITE);
  // The thread handle is closed after the wait, so each worker is joined only once.
  CloseHandle(thread);
}

bool StderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

TargetKind KindOfTarget(const char* path, const char** what) {
  (void)what;
  DWORD attributes = GetFileAttributesA(path);
  // Any failure to read the attributes counts as missing, and anything that is not a directory
  // counts as a regular file.
  if (attributes == INVALID_FILE_ATTRIBUTES) return TargetKind::kMissing;
  return IsDirectory(attributes) ? TargetKind::kDirectory : TargetKind::kRegularFile;
}

size_t LongestName(const char* directory) {
  (void)directory;
  return 255;
}

bool FreeSpace(const char* directory, uint64_t* bytes) {
  ULARGE_INTEGER available;
  // Reports the bytes available to the calling user, which quotas can make smaller than the disk's
  // total free space.
  if (!GetDiskFreeSpaceExA(directory, &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}

bool CreateOutputFile(const std::string& directory, OutputFile* file) {
  file->directory = directory;
  file->unnamed = false;
  file->temporaryPath = TemporaryName(directory);
  // The path is recorded before the file exists, so an interrupt right after creation still
  // removes it.
  snprintf(PathToRemove, sizeof PathToRemove, "%s", file->temporaryPath.c_str());
  // _O_EXCL makes creation fail rather than reuse a file that already has this name.
  int fd = _open(file->temporaryPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    // errno is saved before the clean-up so the caller sees the open's error.
    int error = errno;
    file->temporaryPath.clear();
    PathToRemove[0] = '\0';
    errno = error;
    return false;
  }
  file->handle = fd;
  return true;
}

bool ReserveOutputSpace(OutputFile* /*file*/, uint64_t /*bytes*/) {
  return true;  // the writes find the space
}

bool WriteOutputAt(OutputFile* file, uint64_t offset, const void* bytes, size_t count) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor(*file)));
  const auto* at = static_cast<const char*>(bytes);
  while (count > 0) {
    // The offset travels in the OVERLAPPED block, so two threads may write at once.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD step = count > kLargestWrite ? kLargestWrite : static_cast<DWORD>(count);
    DWORD done = 0;
    // A write that reports zero bytes is treated as a failure, so the loop cannot spin forever.
    if (!WriteFile(handle, at, step, &done, &where) || done == 0) {
      errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
      return false;
    }
    at += done;
    offset += done;
    count -= done;
  }
  return true;
}

bool FlushToDisk(OutputFile* file) {
  return _commit(Descriptor(*file)) == 0;
}

PublishStatus PublishFile(OutputFile* file, const char* target, bool replace) {
  // A file cannot be renamed while it is open.
  CloseOutput(file);
  PublishStatus status = PublishStatus::kPublished;
  // When replacing, a directory at the target is refused before any move is tried.
  if (replace && IsDirectory(GetFileAttributesA(target))) {
    status = PublishStatus::kTargetNotRegular;
  } else if (!MoveFileExA(file->temporaryPath.c_str(), target,
                          replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    DWORD error = GetLastError();
    // Without replace, an existing target makes the move fail, and that is reported as
    // kTargetExists.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      status = PublishStatus::kTargetExists;
    } else {
      status = PublishStatus::kFailed;
      errno = error == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
  } else {
    // On success the temporary name is gone, so clearing it keeps a later discard from deleting
    // the published file.
    file->temporaryPath.clear();
  }
  // errno is kept across DiscardOutputFile, so the move's error survives the clean-up.
  int error = errno;
  if (status != PublishStatus::kPublished) DiscardOutputFile(file);
  PathToRemove[0] = '\0';
  errno = error;
  return status;
}

void DiscardOutputFile(OutputFile* file) {
  CloseOutput(file);
  if (!file->temporaryPath.empty()) DeleteFileA(file->temporaryPath.c_str());
  file->temporaryPath.clear();
}

void MarkStderrLineOpen(bool open) {
  StderrLineOpen = open ? 1 : 0;
}

void RemoveOnInterrupt(const char* message) {
  // A message longer than the buffer is cut short by snprintf.
  snprintf(InterruptMessage, sizeof InterruptMessage, "%s", message);
  RemovalArmed = 1;
  signal(SIGINT, RemoveAndDie);
  signal(SIGTERM, RemoveAndDie);
  signal(SIGBREAK, RemoveAndDie);
}

void StopRemovingOnInterrupt() {
  RemovalArmed = 0;
  PathToRemove[0] = '\0';
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGBREAK, SIG_DFL);
}
