#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/mkfile/mkfile_platform.h"

namespace {

char PathToRemove[4096];
char InterruptMessage[4096 + 128];
volatile sig_atomic_t RemovalArmed = 0;
std::atomic<bool> StderrLineOpen{false};  // lock-free, so a handler on any thread may read it
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What each of them did before RemoveOnInterrupt, to be given back afterwards.
struct sigaction PreviousActions[sizeof kCleanupSignals / sizeof kCleanupSignals[0]];
constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file

void RemoveAndDie(int signalNumber) {
  if (RemovalArmed) {
    if (PathToRemove[0] != '\0') unlink(PathToRemove);
    if (StderrLineOpen) (void)!write(STDERR_FILENO, "\n", 1);
    (void)!write(STDERR_FILENO, InterruptMessage, strlen(InterruptMessage));
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

struct SignalBlock {
  sigset_t previous;
};

SignalBlock BlockSignals() {
  SignalBlock block{};
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &block.previous);
  return block;
}

void RestoreSignals(const SignalBlock& block) {
  sigprocmask(SIG_SETMASK, &block.previous, nullptr);
}

int Descriptor(const OutputFile& file) {
  return static_cast<int>(file.handle);
}

void CloseOutput(OutputFile* file) {
  if (file->handle >= 0) close(Descriptor(*file));
  file->handle = -1;
}

// A short name of our own: the target's name may already be as long as names can be.
std::string TemporaryName(const std::string& directory) {
  static std::atomic<unsigned> counter{0};
  return directory + "/.zorbinel-mkfile-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++) + ".tmp";
}

// Pages go from the tool's buffers straight to the disk where the file system allows it:
// copying them into the system's cache first would cost as much processor time as making
// them, and the final flush would then wait for all of them at once.
#ifdef O_DIRECT
constexpr int kDirect = O_DIRECT;
#else
constexpr int kDirect = 0;
#endif

// Turned on after the open, not by it: an open with O_CREAT that the file system refuses for
// O_DIRECT would leave the new file behind. A file system without direct writes keeps the
// cache.
void PreferDirect(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && kDirect != 0) fcntl(fd, F_SETFL, flags | kDirect);
}

// A direct write that the file system refuses (a block size above the buffers' alignment, a
// part left after a short write) is written again through the system's cache. True when the
// descriptor now writes through the cache, whoever turned direct writes off: another thread's
// write may have been refused at the same moment.
bool WriteThroughCache(OutputFile* file) {
  int flags = fcntl(Descriptor(*file), F_GETFL);
  if (flags < 0 || kDirect == 0) return false;
  return (flags & kDirect) == 0 || fcntl(Descriptor(*file), F_SETFL, flags & ~kDirect) == 0;
}

// An unnamed file needs a way to be linked by its descriptor later.
int OpenUnnamed(const std::string& directory) {
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -2;
  return fd;
#else
  (void)directory;
  return -1;
#endif
}

bool LinkUnnamed(const OutputFile& file, const std::string& name) {
  std::string self = "/proc/self/fd/" + std::to_string(Descriptor(file));
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the file the name `name`, which must not exist yet.
bool LinkNew(OutputFile* file, const std::string& name) {
  if (file->unnamed) return LinkUnnamed(*file, name);
  // A hard link never replaces an existing name, so no other writer's file is lost.
  if (link(file->temporaryPath.c_str(), name.c_str()) == 0) {
    unlink(file->temporaryPath.c_str());
    file->temporaryPath.clear();
    return true;
  }
  if (errno == EEXIST) return false;
  // File systems without hard links: check, then rename.
  struct stat status {};
  if (lstat(name.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  if (rename(file->temporaryPath.c_str(), name.c_str()) != 0) return false;
  file->temporaryPath.clear();
  return true;
}

// Renames the file over `target`, which is checked again first: it may have changed since
// the tool looked at it.
PublishStatus ReplaceTarget(OutputFile* file, const char* target) {
  struct stat status {};
  if (lstat(target, &status) == 0 && !S_ISREG(status.st_mode)) {
    return PublishStatus::kTargetNotRegular;
  }
  if (file->unnamed) {
    std::string name = TemporaryName(file->directory);
    if (!LinkUnnamed(*file, name)) return PublishStatus::kFailed;
    file->temporaryPath = name;
  }
  if (rename(file->temporaryPath.c_str(), target) != 0) return PublishStatus::kFailed;
  file->temporaryPath.clear();
  return PublishStatus::kPublished;
}

struct WorkerStart {
  void (*task)(void*);
  void* argument;
};

void* RunWorker(void* start) {
  auto* what = static_cast<WorkerStart*>(start);
  what->task(what->argument);
  delete what;
  return nullptr;
}

}  // namespace

bool StartWorker(void (*task)(void*), void* argument, Worker* worker) {
  auto* start = new WorkerStart{task, argument};
  // Signals stay with the main thread, which handles interrupts.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  int error = pthread_create(&thread, nullptr, RunWorker, start);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0) {
    delete start;
    return false;
  }
  // pthread_t is an integer on some systems and a pointer on others.
  worker->handle = reinterpret_cast<intptr_t>(new pthread_t(thread));
  return true;
}

void JoinWorker(Worker* worker) {
  auto* thread = reinterpret_cast<pthread_t*>(worker->handle);  // NOLINT(performance-no-int-to-ptr)
  pthread_join(*thread, nullptr);
  delete thread;
}

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

TargetKind KindOfTarget(const char* path, const char** what) {
  struct stat status {};
  if (stat(path, &status) != 0) {
    return lstat(path, &status) == 0 ? TargetKind::kBrokenLink : TargetKind::kMissing;
  }
  if (S_ISREG(status.st_mode)) return TargetKind::kRegularFile;
  if (S_ISDIR(status.st_mode)) return TargetKind::kDirectory;
  *what = S_ISCHR(status.st_mode)    ? "a character device"
          : S_ISBLK(status.st_mode)  ? "a block device"
          : S_ISFIFO(status.st_mode) ? "a FIFO"
          : S_ISSOCK(status.st_mode) ? "a socket"
                                     : "a special file";
  return TargetKind::kSpecialFile;
}

size_t LongestName(const char* directory) {
  long longest = pathconf(directory, _PC_NAME_MAX);
  return longest > 0 ? static_cast<size_t>(longest) : size_t{255};
}

bool FreeSpace(const char* directory, uint64_t* bytes) {
  struct statvfs status {};
  if (statvfs(directory, &status) != 0) return false;
  *bytes = static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
  return true;
}

bool CreateOutputFile(const std::string& directory, OutputFile* file) {
  file->directory = directory;
  int fd = OpenUnnamed(directory);
  if (fd == -2) return false;
  file->unnamed = fd >= 0;
  if (!file->unnamed) {
    // The name is known to the interrupt handler before the file exists.
    SignalBlock block = BlockSignals();
    file->temporaryPath = TemporaryName(directory);
    snprintf(PathToRemove, sizeof PathToRemove, "%s", file->temporaryPath.c_str());
    fd = open(file->temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    int error = errno;
    if (fd < 0) {
      file->temporaryPath.clear();
      PathToRemove[0] = '\0';
    }
    RestoreSignals(block);
    errno = error;
    if (fd < 0) return false;
  }
  PreferDirect(fd);
  file->handle = fd;
  return true;
}

bool ReserveOutputSpace(OutputFile* file, uint64_t bytes) {
#ifdef __linux__
  // Writes into reserved blocks need no new ones, so the file system lets direct writes of
  // different parts go on side by side; without it they would take turns.
  int result;
  do result = fallocate(Descriptor(*file), 0, 0, static_cast<off_t>(bytes));
  while (result != 0 && errno == EINTR);
  if (result != 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO)) {
    return false;
  }
#else
  (void)file;
  (void)bytes;
#endif
  return true;  // a file system without reservations: the writes find the space
}

bool WriteOutputAt(OutputFile* file, uint64_t offset, const void* bytes, size_t count) {
  const auto* at = static_cast<const char*>(bytes);
  uint64_t end = offset + count;
  bool throughCache = false;
  while (count > 0) {
    ssize_t done = pwrite(Descriptor(*file), at, count, static_cast<off_t>(end - count));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EINVAL && !throughCache && WriteThroughCache(file)) {
      throughCache = true;  // once: a write the cache refuses as well is a real failure
      continue;
    }
    if (done < 0) return false;
    at += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

bool FlushToDisk(OutputFile* file) {
  return fsync(Descriptor(*file)) == 0;
}

PublishStatus PublishFile(OutputFile* file, const char* target, bool replace) {
  // Between a temporary link and the rename an interrupt would leave the link behind.
  SignalBlock block = BlockSignals();
  PublishStatus status = PublishStatus::kPublished;
  if (replace) {
    status = ReplaceTarget(file, target);
  } else if (!LinkNew(file, target)) {
    status = errno == EEXIST ? PublishStatus::kTargetExists : PublishStatus::kFailed;
  }
  int error = errno;
  if (status != PublishStatus::kPublished) DiscardOutputFile(file);
  CloseOutput(file);
  PathToRemove[0] = '\0';
  RestoreSignals(block);
  errno = error;
  return status;
}

void DiscardOutputFile(OutputFile* file) {
  CloseOutput(file);
  if (!file->temporaryPath.empty()) unlink(file->temporaryPath.c_str());
  file->temporaryPath.clear();
}

void MarkStderrLineOpen(bool open) {
  StderrLineOpen = open;
}

// A signal that the caller ignores stays ignored (nohup, a background job of a script): the
// tool then goes on writing, as the caller asked.
void RemoveOnInterrupt(const char* message) {
  snprintf(InterruptMessage, sizeof InterruptMessage, "%s", message);
  RemovalArmed = 1;
  struct sigaction action {};
  action.sa_handler = RemoveAndDie;
  sigemptyset(&action.sa_mask);
  size_t index = 0;
  for (int signalNumber : kCleanupSignals) {
    struct sigaction& previous = PreviousActions[index++];
    sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signalNumber, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

void StopRemovingOnInterrupt() {
  RemovalArmed = 0;
  PathToRemove[0] = '\0';
  size_t index = 0;
  for (int signalNumber : kCleanupSignals)
    sigaction(signalNumber, &PreviousActions[index++], nullptr);
}
