// The test support itself: the runner's capture, timeouts and groups, scratch folders, the
// file helpers, and the placeholders of expected output.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/expected_output.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"

namespace {

// Wraps a script in /bin/sh -c with a 60-second timeout, shorter than the default 120, so that a
// hang fails sooner; everything else keeps Command's defaults, so the two streams are captured
// apart.
Command Shell(const std::string& script) {
  Command command;
  command.argv = {"/bin/sh", "-c", script};
  command.timeoutSeconds = 60;
  return command;
}

TEST(ProcessRunner, CapturesEachStreamApartWithTheExitStatus) {
  // Both printf calls to standard output land in the same pipe, so out is "outmore", while "err"
  // goes to the other pipe; exit 3 becomes exitStatus 3.
  ProcessResult run = RunProcess(Shell("printf out; printf err >&2; printf more; exit 3"));
  EXPECT_EQ(run.out, "outmore");
  EXPECT_EQ(run.err, "err");
  EXPECT_TRUE(run.started && run.exited && !run.timedOut);
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(DescribeEnd(run), "exit 3");
}

TEST(ProcessRunner, MergedOutputKeepsTheOrderOfWrites) {
  Command command = Shell("echo one; echo two >&2; echo three; echo four >&2");
  command.stdoutTo = Stdout::kWithStderr;
  ProcessResult run = RunProcess(command);
  EXPECT_EQ(run.out, "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(DescribeEnd(run), "exit 0");
}

// A program whose standard error is a terminal sees one, and its bytes arrive unchanged.
TEST(ProcessRunner, GivesStandardErrorATerminalOnRequest) {
  // [ -t 2 ] is true only when descriptor 2 is a terminal, so the text in err proves the
  // pseudo-terminal, and "\n\r" arriving as written shows that no carriage return was added. [ -t
  // 1 ] must fail because standard output stays a pipe, which is why "out" appears.
  Command command = Shell("[ -t 2 ] && printf 'a terminal\\n\\rbar' >&2; [ -t 1 ] || echo out");
  command.stderrTerminal = true;
  ProcessResult run = RunProcess(command);
  EXPECT_EQ(run.err, "a terminal\n\rbar");
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(DescribeEnd(run), "exit 0");
}

// Each destination as the program sees it: it says on standard error what its standard output
// is, writes to it, and says how that went.
TEST(ProcessRunner, SendsStandardOutputWhereTheCommandSays) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  struct Case {
    Stdout to;
    std::string file;
    std::string says;   // the first line on standard error
    std::string after;  // the last: the status of the write, if it lived to say it
    std::string end;
  };
  // For kClosed the echo fails and the shell reports "after 1"; for kReaderGone the shell never
  // reaches its last line, so "after" is empty.
  const Case cases[] = {
      {Stdout::kDiscarded, "", "a character device\n", "after 0\n", "exit 3"},
      {Stdout::kFile, scratch.Path("out.txt"), "a file\n", "after 0\n", "exit 3"},
      {Stdout::kClosed, "", "closed\n", "after 1\n", "exit 3"},
      // The shell writes, finds no reader and is ended by SIGPIPE.
      {Stdout::kReaderGone, "", "a pipe\n", "", "signal 13"},
  };
  // Each probe looks at /proc/self/fd/1, the shell's own descriptor 1: it is missing when closed,
  // a FIFO for a pipe, a character device for /dev/null, and otherwise a file. The -e test comes
  // first so that a closed descriptor is not reported as a file.
  const std::string script =
      "if [ ! -e /proc/self/fd/1 ]; then echo closed >&2; elif [ -p /proc/self/fd/1 ]; then "
      "echo a pipe >&2; elif [ -c /proc/self/fd/1 ]; then echo a character device >&2; "
      "else echo a file >&2; fi; echo written; echo \"after $?\" >&2; exit 3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Command command = Shell(script);
    command.stdoutTo = c.to;
    command.stdoutFile = c.file;
    ProcessResult run = RunProcess(command);
    EXPECT_EQ(run.out, "");
    // The size check comes first so that the substr calls below never start past the end of err.
    ASSERT_GE(run.err.size(), c.says.size() + c.after.size()) << run.err;
    EXPECT_EQ(run.err.substr(0, c.says.size()), c.says) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - c.after.size()), c.after) << run.err;
    EXPECT_EQ(DescribeEnd(run), c.end) << run.err;
  }
  // Only the kFile case writes out.txt, so after the loop it holds that case's single "written"
  // line.
  EXPECT_EQ(ReadFile(scratch.Path("out.txt")), "written\n");
}

TEST(ProcessRunner, RunsInItsFolderThroughItsLauncherWithItsEnvironment) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  // Setting the variable here first shows that command.environment overrides an inherited value
  // rather than only adding to it; it is unset afterwards so later tests do not inherit it.
  setenv("ZORBINEL_SUPPORT_REPLACED", "before", 1);
  Command command;
  command.argv = {"sh", "-c",
                  "pwd; echo \"$ZORBINEL_SUPPORT_LAUNCHER $ZORBINEL_SUPPORT_ADDED "
                  "$ZORBINEL_SUPPORT_REPLACED\""};
  // The double space and trailing blank check that splitting on blanks drops empty words. env sets
  // one variable and runs argv, whose bare "sh" must be found on PATH.
  command.launcher = "env  ZORBINEL_SUPPORT_LAUNCHER=launcher ";
  command.workDir = scratch.path;
  command.environment = {"ZORBINEL_SUPPORT_ADDED=added", "ZORBINEL_SUPPORT_REPLACED=after"};
  ProcessResult run = RunProcess(command);
  unsetenv("ZORBINEL_SUPPORT_REPLACED");
  // canonical is needed because the directory the shell prints has any symbolic links in the
  // scratch path resolved.
  EXPECT_EQ(run.out,
            std::filesystem::canonical(scratch.path).string() + "\nlauncher added after\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(DescribeEnd(run), "exit 0");
}

TEST(ProcessRunner, ReportsWhatCannotRunAndWhatASignalEnded) {
  Command missing;
  missing.argv = {"/nonexistent/program", "argument"};
  ProcessResult notFound = RunProcess(missing);
  // A program that cannot be executed still counts as started: its child reports the error on
  // standard error and ends with exit 127 rather than "not started".
  EXPECT_EQ(DescribeEnd(notFound), "exit 127");
  EXPECT_EQ(notFound.err, "cannot run /nonexistent/program: No such file or directory\n");

  // $$ is the shell's own pid, so the shell kills itself with SIGKILL; exited stays false and
  // signalNumber holds 9.
  ProcessResult killed = RunProcess(Shell("kill -9 $$"));
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signalNumber, 9);
  EXPECT_EQ(DescribeEnd(killed), "signal 9");

  // Standard input is empty, so a program that reads it ends.
  ProcessResult reader = RunProcess(Shell("cat; echo done"));
  EXPECT_EQ(reader.out, "done\n");
}

// True once the process is gone or a zombie that nobody reaps.
bool Ended(const std::string& pid) {
  // Polls about every millisecond for up to 10000 tries, roughly ten seconds, before declaring the
  // process still alive.
  for (int tries = 0; tries < 10000; ++tries) {
    std::string stat = ReadFile("/proc/" + pid + "/stat");
    // The state letter follows the last ") " because the command name inside the parentheses may
    // itself contain ") "; an empty read means the /proc entry is gone.
    size_t close = stat.rfind(") ");
    if (stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0)) {
      return true;
    }
    usleep(1000);
  }
  return false;
}

TEST(ProcessRunner, ATimeoutKillsTheWholeProcessGroup) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  // The background child keeps the output open: only killing the group ends the run.
  Command command = Shell("sleep 1000 & echo $! > child; echo started; wait");
  command.workDir = scratch.path;
  command.timeoutSeconds = 1;
  ProcessResult run = RunProcess(command);
  EXPECT_TRUE(run.timedOut);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(DescribeEnd(run), "timed out");
  // Output read before the kill is kept, so the run still shows "started".
  EXPECT_EQ(run.out, "started\n");
  // The file holds the background sleep's pid, written by the shell from $!; the trailing newline
  // is cut off before the check.
  std::string child = ReadFile(scratch.Path("child"));
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Ended(child.substr(0, child.find('\n')))) << "the background child survived";
}

TEST(StartedProcesses, GivesEachResultInTheOrderOfItsCommands) {
  std::vector<ProcessResult> runs =
      RunTogether({Shell("echo a; exit 1"), Shell("echo b >&2; exit 2"), Shell("echo c")});
  ASSERT_EQ(runs.size(), 3u);
  // Joining output and ending in one comparison checks both together. Each result sits at its
  // command's index, whatever order the processes finished in.
  EXPECT_EQ(runs[0].out + DescribeEnd(runs[0]), "a\nexit 1");
  EXPECT_EQ(runs[1].err + DescribeEnd(runs[1]), "b\nexit 2");
  EXPECT_EQ(runs[2].out + DescribeEnd(runs[2]), "c\nexit 0");
}

// A program that holds something until its input ends: wait for it to say so, then let go.
TEST(StartedProcesses, AwaitsOutputAndEndsInput) {
  // The loop reads until end of input, and with inputPipe the input stays open, so without
  // EndInput the holder would run until its timeout.
  Command holder = Shell("echo ready; while read line; do echo \"got $line\"; done; echo gone");
  holder.inputPipe = true;
  StartedProcesses group = StartTogether({holder});
  ASSERT_EQ(group.processes.size(), 1u);
  EXPECT_TRUE(group.processes[0].result.started);
  EXPECT_GT(group.processes[0].pid, 0);
  EXPECT_TRUE(AwaitOutput(&group, 0, "ready\n"));
  // AwaitOutput keeps what it has read in result.out and FinishTogether adds the rest, giving
  // "ready\ngone\n" with no "got" lines, since nothing was written to the input.
  EXPECT_EQ(group.processes[0].result.out, "ready\n");
  EndInput(&group, 0);
  std::vector<ProcessResult> runs = FinishTogether(&group);
  EXPECT_EQ(runs[0].out, "ready\ngone\n");
  EXPECT_EQ(DescribeEnd(runs[0]), "exit 0");
  // Output that never comes: false once the output ends.
  StartedProcesses quiet = StartTogether({Shell("exit 0")});
  // The shell exits at once without output, so AwaitOutput sees the output end and returns false
  // instead of waiting for the timeout.
  EXPECT_FALSE(AwaitOutput(&quiet, 0, "ready"));
  FinishTogether(&quiet);
}

TEST(ScratchFolder, IsRemovedWithWhatATestLeftLocked) {
  std::string path;
  {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    path = scratch.path;
    ASSERT_EQ(mkdir(scratch.Path("locked").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.Path("locked/shut").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(scratch.Path("locked/file"), "x"));
    ASSERT_TRUE(WriteFile(scratch.Path("locked/shut/file"), "x"));
    // Mode 0 on shut and read-only 0555 on locked leave both files unremovable unless permissions
    // are restored first, which the destructor has to manage.
    ASSERT_EQ(chmod(scratch.Path("locked/shut").c_str(), 0), 0);
    ASSERT_EQ(chmod(scratch.Path("locked").c_str(), 0555), 0);
    // A second folder made while the first exists must get a different path.
    ScratchFolder other;
    EXPECT_NE(other.path, scratch.path);
  }
  EXPECT_FALSE(FileExists(path));
}

TEST(ScratchFolder, IsRemovedWithAFileSystemATestLeftMounted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
  // A mount namespace of this process's own, so that nothing is seen outside it.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  std::string path;
  {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    path = scratch.path;
    ASSERT_EQ(mkdir(scratch.Path("deep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.Path("deep/disk").c_str(), 0755), 0);
    // A 64 KiB tmpfs two levels down holds a file, so removal has to get past a mounted file
    // system, not just an ordinary directory.
    ASSERT_EQ(mount("tmpfs", scratch.Path("deep/disk").c_str(), "tmpfs", 0, "size=65536"), 0);
    ASSERT_TRUE(WriteFile(scratch.Path("deep/disk/file"), "x"));
  }
  EXPECT_FALSE(FileExists(path));
}

TEST(Files, WriteReadAndList) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  // The six-byte constructor keeps everything after the NUL; the CR LF and 0xff must come back
  // unchanged.
  const std::string bytes("a\0b\r\n\xff", 6);
  ASSERT_TRUE(WriteFile(scratch.Path("b.bin"), bytes));
  ASSERT_TRUE(WriteFile(scratch.Path(".hidden"), ""));
  // Writing "new" over "replaced" checks that a shorter write replaces the file rather than
  // overlaying it, which would leave "newlaced".
  ASSERT_TRUE(WriteFile(scratch.Path("a.bin"), "replaced"));
  ASSERT_TRUE(WriteFile(scratch.Path("a.bin"), "new"));
  // Starting from "stale" shows that ReadWholeFile replaces the string instead of appending to it.
  std::string read = "stale";
  EXPECT_TRUE(ReadWholeFile(scratch.Path("b.bin"), &read));
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(ReadFile(scratch.Path("a.bin")), "new");
  EXPECT_FALSE(ReadWholeFile(scratch.Path("missing"), &read));
  EXPECT_EQ(ReadFile(scratch.Path("missing")), "");
  EXPECT_FALSE(WriteFile(scratch.Path("missing/x"), "x"));
  // The listing includes the dot file, comes sorted by name, and leaves out "." and "..".
  EXPECT_EQ(ListDirectory(scratch.path), (std::vector<std::string>{".hidden", "a.bin", "b.bin"}));
  EXPECT_TRUE(ListDirectory(scratch.Path("missing")).empty());
  ASSERT_EQ(symlink("nowhere", scratch.Path("dangling").c_str()), 0);
  // A dangling link still counts as existing: FileExists reports the link itself although its
  // target is missing.
  EXPECT_TRUE(FileExists(scratch.Path("dangling")));
  EXPECT_FALSE(FileExists(scratch.Path("missing")));
}

struct PatternCase {
  const char* pattern;
  std::string actual;
  bool matched;
  std::vector<std::string> rates;
};

TEST(ExpectedOutput, PlaceholdersMatchOnlyTheirOwnShape) {
  // The rows pin each shape: {TIME} needs three digits of milliseconds, {RATE} twelve padded
  // columns (eleven or thirteen fail), {DATE} needs seconds, and {N} takes digits only, so -1
  // fails. Regex characters in the pattern match literally, and the match must cover the whole
  // text.
  const PatternCase cases[] = {
      {"{TIME}: Starting...\n", "12:34:56.789: Starting...\n", true, {}},
      {"{TIME}: Starting...\n", "12:34:56.78: Starting...\n", false, {}},
      {"{TIME}: Starting...\n", "12:34:56.789: Starting!..\n", false, {}},
      {"Iterations/s: {RATE}\n", "Iterations/s: 1234.500    \n", true, {"1234.500    "}},
      {"Iterations/s: {RATE}\n", "Iterations/s: 123456789.500\n", true, {"123456789.500"}},
      {"Iterations/s: {RATE}\n", "Iterations/s: 123.500    \n", false, {}},
      {"Iterations/s: {RATE}\n", "Iterations/s: 1234.500     \n", false, {}},
      {"Iterations/s: {RATE}\n", "Iterations/s: 1234.5      \n", false, {}},
      {"{DATE}, {RATE}\n{DATE}, {RATE}\n",
       "2026/12/12 13:45:00, 0.000       \n2026/01/02 03:04:05, 10.250      \n",
       true,
       {"0.000       ", "10.250      "}},
      {"{DATE}, {RATE}\n", "2026/12/12 13:45, 0.000       \n", false, {}},
      {"Buflen: {N}\n", "Buflen: 4096\n", true, {}},
      {"Buflen: {N}\n", "Buflen: -1\n", false, {}},
      {"a.b(c)*[d]", "a.b(c)*[d]", true, {}},
      {"a.b(c)*[d]", "aXb(c)*[d]", false, {}},
      {"whole", "whole and more", false, {}},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(Visible(std::string(c.pattern) + " against " + c.actual));
    PatternMatch match = MatchPattern(c.pattern, c.actual);
    EXPECT_EQ(match.matched, c.matched) << match.why;
    if (c.matched) {
      // Rates are compared only on a match; each holds one {RATE}'s text with its padding, in
      // order.
      EXPECT_EQ(match.rates, c.rates);
    }
  }
}

TEST(ExpectedOutput, TextModeLineEndsWidenEveryLineFeed) {
  EXPECT_EQ(AsWritten("a\nb\r\n"), "a\nb\r\n");
  setenv("ZORBINEL_TEXT_MODE_CRLF", "1", 1);
  // With the variable set, every \n becomes \r\n, including the \n of an existing \r\n, which
  // gives \r\r\n. Patterns then expect the widened ending and reject a bare \n; unsetting it
  // afterwards keeps other tests on plain line feeds.
  EXPECT_EQ(AsWritten("a\nb\r\n"), "a\r\nb\r\r\n");
  EXPECT_TRUE(MatchPattern("{TIME}: Ending...\n", "01:02:03.004: Ending...\r\n").matched);
  EXPECT_FALSE(MatchPattern("{TIME}: Ending...\n", "01:02:03.004: Ending...\n").matched);
  unsetenv("ZORBINEL_TEXT_MODE_CRLF");
}

TEST(ExpectedOutput, CountRepeatsOfALine) {
  const std::string unit = "Unable to Read File - Status 9\n";
  // CountRepeats gives the number of whole copies of unit that make up the text: 0 for empty text,
  // and -1 when anything is left over or misaligned. An empty unit matches only empty text.
  EXPECT_EQ(CountRepeats(unit + unit + unit, unit), 3);
  EXPECT_EQ(CountRepeats("", unit), 0);
  EXPECT_EQ(CountRepeats(unit + "x", unit), -1);
  EXPECT_EQ(CountRepeats(unit + unit.substr(1) + "U", unit), -1);
  EXPECT_EQ(CountRepeats("", ""), 0);
  EXPECT_EQ(CountRepeats("x", ""), -1);
}

}  // namespace
