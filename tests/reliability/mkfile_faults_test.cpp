// The data file tool under faults: a full disk, a directory it may not write to, a missing
// directory, and an interrupt in the middle of a large file. Each time: a message, a
// non-zero exit, nothing under the target name that was not there before, and no temporary
// file left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/reliability/test_files.h"
#include "tests/support/expected_output.h"

namespace {

constexpr double kTimeout = 120;
constexpr long kSmallDisk = 64L * 1024;
// About 200 MB: far past the small disk, and long enough to interrupt in the middle.
const char* const kLargeRecordCount = "2000000";

// A failure that the tool saw and reported: an exit status other than 0, not a signal.
void ExpectReportedFailure(const ProcessResult& run, const std::string& mentions) {
  EXPECT_TRUE(run.exited) << DescribeEnd(run);
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_NE(run.err.find("zorbinel-mkfile: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(mentions), std::string::npos) << run.err;
}

// Mounts a small or read-only file system at `path`, or says why it cannot.
bool MountForTest(const std::string& path, long size, bool readOnly, std::string* why) {
  return EnterPrivateMountNamespace(why) && MountTmpfs(path, size, readOnly, why);
}

TEST(MkfileFaults, AFullDiskLeavesNoFileAndKeepsTheOneItWouldReplace) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string disk = scratch.path + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  std::string why;
  if (!MountForTest(disk, kSmallDisk, false, &why)) GTEST_SKIP() << why;

  std::string target = disk + "/data.dat";
  ProcessResult fresh =
      RunProcess(MakeCommand({MkfilePath(), target, "--records", kLargeRecordCount}, kTimeout));
  std::vector<std::string> afterFresh = ListDirectory(disk);

  // A small file that fits, then a --force replacement that does not.
  ASSERT_EQ(MakeDataFile(target, "--records 1"), "");
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(target, &kept));
  ProcessResult replacing = RunProcess(
      MakeCommand({MkfilePath(), target, "--records", kLargeRecordCount, "--force"}, kTimeout));
  std::vector<std::string> afterReplacing = ListDirectory(disk);
  std::string still;
  ASSERT_TRUE(ReadWholeFile(target, &still));
  Unmount(disk);

  // The free space is looked at before anything is written.
  ExpectReportedFailure(fresh, "not enough space for " + target + ": it needs 245366784 bytes");
  EXPECT_EQ(afterFresh, std::vector<std::string>{});
  ExpectReportedFailure(replacing, "not enough space for " + target + ": it needs 245366784 bytes");
  EXPECT_EQ(afterReplacing, std::vector<std::string>{"data.dat"});
  EXPECT_TRUE(still == kept) << "the file that --force would replace was damaged";
}

TEST(MkfileFaults, ADirectoryThatCannotBeWrittenGetsNoFile) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string locked = scratch.path + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  // Permission bits do not hold root back: then the directory is a read-only mount.
  bool mounted = false;
  if (geteuid() == 0) {
    std::string why;
    if (!MountForTest(locked, kSmallDisk, true, &why)) GTEST_SKIP() << why;
    mounted = true;
  }
  ProcessResult run =
      RunProcess(MakeCommand({MkfilePath(), locked + "/data.dat", "--records", "10"}, kTimeout));
  std::vector<std::string> listing = ListDirectory(locked);
  if (mounted) Unmount(locked);
  ExpectReportedFailure(run, locked);
  EXPECT_EQ(listing, std::vector<std::string>{});
}

TEST(MkfileFaults, AMissingDirectoryGetsAMessage) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string missing = scratch.path + "/missing";
  ProcessResult run =
      RunProcess(MakeCommand({MkfilePath(), missing + "/data.dat", "--records", "10"}, kTimeout));
  ExpectReportedFailure(run, missing);
  EXPECT_FALSE(FileExists(missing));
  EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{});
}

// Waits until process `pid` holds open a file of at least `bytes` in `directory`, named
// there or not yet: the tool is then well into writing. false when that does not happen
// within the timeout.
bool WaitForPartialFile(int pid, const std::string& directory, off_t bytes) {
  std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (int tries = 0; tries < 20000; ++tries) {
    for (int fd = 3; fd < 16; ++fd) {
      std::string link = descriptors + "/" + std::to_string(fd);
      char target[4096];
      ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
      if (length <= 0) continue;
      target[length] = '\0';
      struct stat info {};
      if (std::string(target).rfind(directory + "/", 0) == 0 && stat(link.c_str(), &info) == 0 &&
          info.st_size >= bytes) {
        return true;
      }
    }
    usleep(1000);
  }
  return false;
}

Command LargeWrite(const std::string& folder) {
  return MakeCommand({MkfilePath(), folder + "/data.dat", "--records", kLargeRecordCount},
                     kTimeout);
}

// Starts `command`, a large write into `folder`, sends the signal once the tool is well into
// writing, and collects the tool; `partial` tells whether it got that far before the signal.
ProcessResult SignalMidWrite(const Command& command, const std::string& folder, int signalNumber,
                             bool* partial) {
  StartedProcesses group = StartTogether({command});
  *partial = group.processes[0].result.started &&
             WaitForPartialFile(group.processes[0].pid, folder, 4 << 20);
  if (group.processes[0].result.started) kill(group.processes[0].pid, signalNumber);
  return FinishTogether(&group)[0];
}

TEST(MkfileFaults, AnInterruptInTheMiddleLeavesNoFile) {
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signalNumber : kSignals) {
    SCOPED_TRACE(strsignal(signalNumber));
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    bool partial = false;
    const ProcessResult run =
        SignalMidWrite(LargeWrite(scratch.path), scratch.path, signalNumber, &partial);
    ASSERT_TRUE(partial) << "the tool never got into writing: " << DescribeEnd(run);
    // Ending by the signal itself, after cleaning up, is how a tool tells its caller it was
    // interrupted.
    EXPECT_EQ(run.signalNumber, signalNumber) << DescribeEnd(run);
    EXPECT_EQ(run.err,
              "zorbinel-mkfile: interrupted; " + scratch.path + "/data.dat was not written\n");
    EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{});
  }
}

// On a terminal the progress bar has no line end until it is full: the interrupt's message
// starts a line of its own under it.
TEST(MkfileFaults, AnInterruptEndsTheProgressBarsLine) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  Command command = LargeWrite(scratch.path);
  command.stderrTerminal = true;
  StartedProcesses group = StartTogether({command});
  ASSERT_TRUE(group.processes[0].result.started);
  bool drawn = AwaitErrorOutput(&group, 0, "%");  // the first bar
  kill(group.processes[0].pid, SIGINT);
  const ProcessResult run = FinishTogether(&group)[0];
  ASSERT_TRUE(drawn) << "no progress bar: " << Visible(run.err);
  EXPECT_EQ(run.signalNumber, SIGINT) << DescribeEnd(run);
  const std::string message =
      "\nzorbinel-mkfile: interrupted; " + scratch.path + "/data.dat was not written\n";
  ASSERT_GT(run.err.size(), message.size()) << Visible(run.err);
  const std::string bars = run.err.substr(0, run.err.size() - message.size());
  EXPECT_EQ(run.err.substr(bars.size()), message) << Visible(run.err);
  EXPECT_TRUE(std::regex_match(bars, std::regex("(\r\\[#* *\\] +[0-9]+%)+"))) << Visible(bars);
  EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{});
}

// A hang-up that the caller ignores (nohup, or a background job of a script) does not stop
// the tool: it writes the whole file.
TEST(MkfileFaults, AnIgnoredHangupIsLeftIgnored) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  Command command = LargeWrite(scratch.path);
  command.launcher = "nohup";
  bool partial = false;
  const ProcessResult run = SignalMidWrite(command, scratch.path, SIGHUP, &partial);
  ASSERT_TRUE(partial) << "the tool never got into writing: " << DescribeEnd(run);
  EXPECT_EQ(DescribeEnd(run), "exit 0") << run.err;
  EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{"data.dat"});
}

// Where the system offers unnamed files, the file has no name until it is complete: even a
// kill, which no handler sees, leaves nothing.
TEST(MkfileFaults, AKillInTheMiddleLeavesNothingAtAll) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  bool partial = false;
  const ProcessResult run =
      SignalMidWrite(LargeWrite(scratch.path), scratch.path, SIGKILL, &partial);
  ASSERT_TRUE(partial) << "the tool never got into writing: " << DescribeEnd(run);
  EXPECT_EQ(run.signalNumber, SIGKILL) << DescribeEnd(run);
  EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{});
}

struct Refusal {
  std::string title;
  std::vector<std::string> arguments;  // after the program's name
  int exitStatus;
  std::string stderrPattern;  // a pattern (tests/support/expected_output.h) of all of stderr
};

// Each is refused before a byte is written: a message that names the problem, and the folder
// as it was.
TEST(MkfileFaults, EarlyRefusalsLeaveNothingBehind) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string usage =
      "Usage: zorbinel-mkfile FILE [--records N] [--record-length L] [--key-length K] [--seed S] "
      "[--force]\n";
  const std::string file = scratch.path + "/data.dat";
  const std::string longName = scratch.path + "/" + std::string(256, 'n');
  const Refusal refusals[] = {
      {"an empty FILE", {""}, 2, "zorbinel-mkfile: FILE must not be empty\n" + usage},
      {"an empty record count",
       {file, "--records", ""},
       2,
       "zorbinel-mkfile: --records: must not be empty\n" + usage},
      {"a seed of 2^64",
       {file, "--seed", "18446744073709551616"},
       2,
       "zorbinel-mkfile: --seed: must be below 2^64: 18446744073709551616\n" + usage},
      {"a seed of 10^26",
       {file, "--seed", "100000000000000000000000000"},
       2,
       "zorbinel-mkfile: --seed: must be below 2^64: 100000000000000000000000000\n" + usage},
      {"a name longer than the file system takes",
       {longName, "--records", "10"},
       1,
       "zorbinel-mkfile: cannot create " + longName + ": File name too long\n"},
      // 2^40 records of 65000 bytes: 72 PB, more than any disk here.
      {"a file larger than the free space",
       {file, "--records", "1099511627776", "--record-length", "65000"},
       1,
       "zorbinel-mkfile: not enough space for " + file + ": it needs 72079603077283840 bytes, " +
           scratch.path + " has {N} bytes free\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.title);
    std::vector<std::string> arguments = {MkfilePath()};
    arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
    ProcessResult run = RunProcess(MakeCommand(arguments, kTimeout));
    EXPECT_TRUE(run.exited) << DescribeEnd(run);
    EXPECT_EQ(run.exitStatus, refusal.exitStatus);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(MatchPattern(refusal.stderrPattern, run.err).matched) << run.err;
    EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{});
  }
}

// A name as long as the file system takes is a name the tool can write: its working name is
// its own, not FILE's with more added.
TEST(MkfileFaults, TheLongestNameWorks) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  for (size_t length : {size_t{250}, size_t{255}}) {
    SCOPED_TRACE(length);
    std::string name(length, 'n');
    std::string path = scratch.path + "/" + name;
    ProcessResult run = RunProcess(MakeCommand({MkfilePath(), path, "--records", "10"}, kTimeout));
    EXPECT_TRUE(run.exited && run.exitStatus == 0) << DescribeEnd(run) << run.err;
    EXPECT_EQ(run.out, path + ": 10 records of 100 bytes, 8-byte key, 3 pages of 4096 bytes\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ListDirectory(scratch.path), std::vector<std::string>{name});
    unlink(path.c_str());
  }
}

struct Kept {
  std::string name;
  std::string what;  // as the message names it
};

// --force replaces a regular file, and through a symbolic link the regular file that it
// leads to (the link stays). A directory, device, FIFO, socket or a link to nothing is
// refused and left exactly as it was.
TEST(MkfileFaults, ForceReplacesOnlyRegularFiles) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string& dir = scratch.path;
  ASSERT_TRUE(WriteFile(dir + "/regular", "old"));
  ASSERT_EQ(symlink("regular", (dir + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  std::vector<Kept> kept = {{"fifo", "a FIFO"}, {"dangling", "a symbolic link to nothing"}};
  // A copy of /dev/full, the device that the tool once replaced; only root may make one.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mknod((dir + "/full").c_str(), S_IFCHR | 0644, makedev(1, 7)), 0);
    ASSERT_EQ(symlink("full", (dir + "/device-link").c_str()), 0);
    kept.push_back({"full", "a character device"});
    kept.push_back({"device-link", "a character device"});
  }
  const std::vector<std::string> listing = ListDirectory(dir);
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    std::string path = dir + "/" + k.name;
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    ProcessResult run = RunProcess(MakeCommand({MkfilePath(), path, "--force"}, kTimeout));
    EXPECT_TRUE(run.exited && run.exitStatus == 1) << DescribeEnd(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zorbinel-mkfile: " + path + " is " + k.what +
                           ", not a regular file; --force replaces only regular files\n");
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ListDirectory(dir), listing);
  }
  ProcessResult folder =
      RunProcess(MakeCommand({MkfilePath(), dir + "/folder", "--force"}, kTimeout));
  EXPECT_EQ(folder.err, "zorbinel-mkfile: " + dir + "/folder is a directory\n");
  EXPECT_EQ(ListDirectory(dir), listing);

  ProcessResult throughLink =
      RunProcess(MakeCommand({MkfilePath(), dir + "/link", "--force"}, kTimeout));
  EXPECT_TRUE(throughLink.exited && throughLink.exitStatus == 0) << throughLink.err;
  struct stat link {};
  ASSERT_EQ(lstat((dir + "/link").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced, not the file it leads to";
  std::string replaced;
  ASSERT_TRUE(ReadWholeFile(dir + "/regular", &replaced));
  EXPECT_EQ(replaced.size(), 32u * 4096);
  EXPECT_EQ(ListDirectory(dir), listing);
}

}  // namespace
