/*
 * Locates the programs and kept-input directories from environment variables with built-in
 * defaults, makes data files by running zorbinel-mkfile through RunProcess, and sets up tmpfs
 * mounts. EnterPrivateMountNamespace must succeed before MountTmpfs so that the mounts reach only
 * this process and its children.
 */
#include "tests/reliability/test_files.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A variable set to the empty string falls back to the default.
std::string FromEnvironment(const char* variable, const char* builtIn) {
  const char* value = getenv(variable);
  return value != nullptr && value[0] != '\0' ? value : builtIn;
}

}  // namespace

std::string ZorbinelPath() {
  return FromEnvironment("ZORBINEL_BIN", ZORBINEL_BIN_DEFAULT);
}

std::string MkfilePath() {
  return FromEnvironment("ZORBINEL_MKFILE_BIN", ZORBINEL_MKFILE_BIN_DEFAULT);
}

std::string RegressionsDirectory() {
  return FromEnvironment("ZORBINEL_REGRESSIONS_DIR", ZORBINEL_REGRESSIONS_DIR_DEFAULT);
}

std::string FuzzCorpusDirectory() {
  return FromEnvironment("ZORBINEL_FUZZ_CORPUS_DIR", ZORBINEL_FUZZ_CORPUS_DIR_DEFAULT);
}

// The options string is split into words, each passed as its own argument; failure returns the
// command, how it ended and its stderr.
std::string MakeDataFile(const std::string& path, const std::string& options) {
  Command command;
  command.argv = {MkfilePath(), path};
  for (const std::string& word : Words(options)) command.argv.push_back(word);
  ProcessResult run = RunProcess(command);
  if (run.exited && run.exitStatus == 0) return "";
  return "zorbinel-mkfile " + path + " " + options + ": " + DescribeEnd(run) + ": " + run.err;
}

bool EnterPrivateMountNamespace(std::string* why) {
  // Root is checked first, so the message is clearer than the failure unshare would give.
  if (geteuid() != 0) {
    *why = "needs root to mount file systems";
    return false;
  }
  if (unshare(CLONE_NEWNS) != 0) {
    *why = std::string("cannot make a mount namespace: ") + strerror(errno);
    return false;
  }
  // Without this the mounts would still propagate to the rest of the system.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("cannot make mounts private: ") + strerror(errno);
    return false;
  }
  return true;
}

bool MountTmpfs(const std::string& path, long sizeBytes, bool readOnly, std::string* why) {
  // For sizeBytes 1048576 the option is "size=1048576".
  std::string options = "size=" + std::to_string(sizeBytes);
  unsigned long flags = readOnly ? MS_RDONLY : 0;
  if (mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    *why = "cannot mount a tmpfs at " + path + ": " + strerror(errno);
    return false;
  }
  return true;
}

void Unmount(const std::string& path) {
  // MNT_DETACH detaches the mount at once even while in use; its result is ignored.
  umount2(path.c_str(), MNT_DETACH);
}
