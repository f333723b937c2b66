// Hostile command lines: names at and past the length limit, bytes that are not UTF-8,
// numbers past the 32-bit range, log names that are too long, are directories or cannot be
// written, and empty arguments. Each gives its one documented behaviour, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/reliability/test_files.h"
#include "tests/support/expected_output.h"
#include "tests/support/program_texts.h"

namespace {

// The time limit handed to MakeCommand for every run in both tests.
constexpr double kTimeout = 120;

// One command line and everything it must produce: the exit status, standard output matched as a
// pattern, and standard error compared byte for byte.
struct HostileCase {
  std::string title;
  std::vector<std::string> arguments;  // after the program's name
  int exitStatus;
  std::string stdoutPattern;  // the whole of standard output, a pattern (expected_output.h)
  std::string stderrText;     // the whole of standard error, banner included
};

std::string Accessing(const std::string& name) {
  return "Accessing Data File " + name + "...\n";
}

// Only the exact text "1" is singular: RunningFor("1") gives "Running for 1 second...\n", while
// RunningFor("2147483647") ends in "seconds".
std::string RunningFor(const std::string& seconds) {
  return "Running for " + seconds + " second" + (seconds == "1" ? "" : "s") + "...\n";
}

std::string RunningType(int testType, const std::string& name) {
  return "Running Test Type " + std::to_string(testType) + " (" + name + ")...\n";
}

// The lines that a run which completes prints after its Running lines, in this order.
std::string CompletedRun() {
  return std::string(kStartingLine) + kEndingLine + kRateLine;
}

// A path of exactly `length` characters under `directory`, in components short enough for
// the file system.
std::string PathOfLength(const std::string& directory, size_t length) {
  std::string path = directory;
  // Each step adds a slash and 99 characters, 100 in all, while one more still leaves room. From a
  // 20-character directory and a length of 255, the loop stops at 220, then a slash and 34 'f'
  // make 255, so no component passes 100 characters. The directory must be shorter than length
  // minus one.
  while (path.size() + 1 + 100 < length) {
    path += "/" + std::string(100 - 1, 'd');
    mkdir(path.c_str(), 0755);
  }
  path += "/";
  path += std::string(length - path.size(), 'f');
  return path;
}

// Paths that the first test creates, or leaves absent, before it builds its cases; Cases only
// reads them.
struct Fixture {
  std::string data;        // a data file
  std::string plain;       // a plain file for the operating-system types
  std::string missing;     // a name that does not exist
  std::string logs;        // an empty directory for log files
  std::string directives;  // a plain file whose name holds printf directives
  std::string loop;        // a symbolic link to itself
};

// name255 and notUtf8 are data files the caller has made. Each case that names f.missing relies on
// that name not existing, so its Open fails with status 12.
std::vector<HostileCase> Cases(const Fixture& f, const std::string& name255,
                               const std::string& notUtf8) {
  const std::string banner = kBanner;
  const std::string typeTwo = RunningType(2, "MKDE File StepFirst");
  const std::string typeEleven = RunningType(11, "OS File Open/Close");
  const std::string openFailed = banner + "Unable to Open File - Status 12\n";
  const std::string tooLong = banner + "The data file name is longer than 255 characters.\n";
  const std::string name256(256, 'n');
  const std::string name4000(4000, 'n');
  // The missing name with bytes appended that are not valid UTF-8, so the echoed name must keep
  // the raw bytes on a path that fails to open.
  const std::string missingNotUtf8 = f.missing + "\xc3\x28\xa0\xa1";
  const std::string manyNines(100000, '9');
  // Exactly 300 characters: the folder, a slash, and 300 minus the folder's size minus 1 letters,
  // which needs a folder name under 299 characters.
  std::string log300 = f.logs + "/" + std::string(300 - f.logs.size() - 1, 'L');
  // The /R cases name the missing file, so Open fails at once and the clamped duration is printed
  // but never waited out. Counts past 2147483647 print that maximum, and -2147483649 prints 1;
  // /T-99999999999 is shown as -2147483648 with the invalid-type message.
  return {
      {"a name of 255 characters",
       {name255, "/T2", "/R1"},
       0,
       Accessing(name255) + RunningFor("1") + typeTwo + CompletedRun(),
       banner},
      {"a name of 256 characters", {name256, "/T2"}, 1, "", tooLong},
      {"a name of 4000 characters", {name4000}, 1, "", tooLong},
      {"a name that is not UTF-8",
       {notUtf8, "/T2", "/R1"},
       0,
       Accessing(notUtf8) + RunningFor("1") + typeTwo + CompletedRun(),
       banner},
      {"a missing name that is not UTF-8",
       {missingNotUtf8, "/T2"},
       1,
       Accessing(missingNotUtf8) + typeTwo,
       openFailed},
      {"/R2147483648",
       {f.missing, "/T2", "/R2147483648"},
       1,
       Accessing(f.missing) + RunningFor("2147483647") + typeTwo,
       openFailed},
      {"/R-2147483649",
       {f.missing, "/T2", "/R-2147483649"},
       1,
       Accessing(f.missing) + RunningFor("1") + typeTwo,
       openFailed},
      {"/R99999999999999999999",
       {f.missing, "/T2", "/R99999999999999999999"},
       1,
       Accessing(f.missing) + RunningFor("2147483647") + typeTwo,
       openFailed},
      {"/R and 100000 nines",
       {f.missing, "/T2", "/R" + manyNines},
       1,
       Accessing(f.missing) + RunningFor("2147483647") + typeTwo,
       openFailed},
      {"/T-1",
       {f.data, "/T-1"},
       1,
       Accessing(f.data) + RunningType(-1, "Undefined") + kStartingLine,
       banner + "An invalid test type (-1) was specified.\r\n"},
      {"/T2147483647",
       {f.data, "/T2147483647"},
       1,
       Accessing(f.data) + RunningType(2147483647, "Undefined") + kStartingLine,
       banner + "An invalid test type (2147483647) was specified.\r\n"},
      {"/T-99999999999",
       {f.data, "/T-99999999999"},
       1,
       Accessing(f.data) + RunningType(-2147483647 - 1, "Undefined") + kStartingLine,
       banner + "An invalid test type (-2147483648) was specified.\r\n"},
      {"/L with a name of 300 characters",
       {f.plain, "/T11", "/R1", "/L" + log300},
       0,
       Accessing(f.plain) + RunningFor("1") + typeEleven + CompletedRun(),
       banner},
      {"/L naming a directory",
       {f.plain, "/T11", "/R1", "/L" + f.logs},
       0,
       Accessing(f.plain) + RunningFor("1") + typeEleven + CompletedRun(),
       banner},
      {"/L in a directory that does not exist",
       {f.plain, "/T11", "/R1", "/L" + f.missing + "/x.log"},
       0,
       Accessing(f.plain) + RunningFor("1") + typeEleven + CompletedRun(),
       banner},
      {"a name with printf directives",
       {f.directives, "/T2"},
       1,
       Accessing(f.directives) + typeTwo,
       banner + f.directives + ": Not a Btrieve File\n" + "Unable to Open File - Status 30\n"},
      {"a directory for the data file",
       {f.logs, "/T2"},
       1,
       Accessing(f.logs) + typeTwo,
       banner + "Btrieve Error 35: Operation=0, File=" + f.logs + "\n" +
           "Unable to Open File - Status 35\n"},
      {"a loop of symbolic links for the data file",
       {f.loop, "/T2"},
       1,
       Accessing(f.loop) + typeTwo,
       banner + "Btrieve Error 1000: Operation=0, File=" + f.loop + "\n" +
           "Unable to Open File - Status 1000\n"},
      {"an empty name", {""}, 1, "", banner + kUsage},
      {"an empty name and an option", {"", "/R1"}, 1, "", banner + kUsage},
      {"an empty option first",
       {f.plain, "", "/T11", "/R1"},
       0,
       Accessing(f.plain) + RunningFor("1") + typeEleven + CompletedRun(),
       banner},
      {"an empty option last",
       {f.plain, "/T11", "/R1", ""},
       0,
       Accessing(f.plain) + RunningFor("1") + typeEleven + CompletedRun(),
       banner},
      {"a switch character alone",
       {f.plain, "/T11", "/", "/R1"},
       0,
       Accessing(f.plain) + RunningFor("1") + typeEleven + CompletedRun(),
       banner},
  };
}

TEST(HostileArguments, EachGivesItsDocumentedBehaviour) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  Fixture f;
  f.data = scratch.path + "/data.dat";
  f.plain = scratch.path + "/plain.txt";
  f.missing = scratch.path + "/missing";
  f.logs = scratch.path + "/logs";
  ASSERT_EQ(MakeDataFile(f.data, "--records 100"), "");
  ASSERT_TRUE(WriteFile(f.plain, "plain text\n"));
  ASSERT_EQ(mkdir(f.logs.c_str(), 0755), 0);
  // The name holds printf directives, and the expected error echoes them unchanged.
  f.directives = scratch.path + "/%s%n%x%%.dat";
  ASSERT_TRUE(WriteFile(f.directives, "plain text, not a data file\n"));
  f.loop = scratch.path + "/loop.dat";
  // The relative target resolves to the link itself, a loop for which the expected output has Open
  // fail with status 1000.
  ASSERT_EQ(symlink("loop.dat", f.loop.c_str()), 0);
  // The longest accepted name, made into a real data file; the 256-character case is refused
  // before any open.
  std::string name255 = PathOfLength(scratch.path, 255);
  ASSERT_EQ(name255.size(), 255u);
  ASSERT_EQ(MakeDataFile(name255, "--records 100"), "");
  std::string notUtf8 = scratch.path + "/data-\xff\xfe\x80\xc3.dat";
  ASSERT_EQ(MakeDataFile(notUtf8, "--records 100"), "");

  std::vector<HostileCase> cases = Cases(f, name255, notUtf8);
  std::vector<Command> commands;
  for (const HostileCase& c : cases) {
    // The arguments are appended after the program path so that empty strings stay as separate
    // argv entries.
    commands.push_back(MakeCommand({ZorbinelPath()}, kTimeout));
    commands.back().argv.insert(commands.back().argv.end(), c.arguments.begin(), c.arguments.end());
  }
  // All cases run at once; the loop below pairs each result with its case by position.
  std::vector<ProcessResult> runs = RunTogether(commands);

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    EXPECT_TRUE(runs[i].exited) << DescribeEnd(runs[i]);
    EXPECT_EQ(runs[i].exitStatus, cases[i].exitStatus);
    EXPECT_TRUE(MatchPattern(cases[i].stdoutPattern, runs[i].out).matched) << runs[i].out;
    EXPECT_EQ(runs[i].err, cases[i].stderrText);
  }
  // The 300-character log name was cut to its first 254 characters; the directory and the
  // missing directory got nothing.
  std::string cut =
      ("/L" + f.logs + "/" + std::string(300 - f.logs.size() - 1, 'L')).substr(2, 254);
  std::string logged;
  ASSERT_TRUE(ReadWholeFile(cut, &logged)) << "no log under the cut name";
  EXPECT_TRUE(MatchPattern(kLogLine, logged).matched) << logged;
  // The logs folder must hold only the cut file: the case that named the folder itself as the log
  // wrote nothing into it.
  EXPECT_EQ(ListDirectory(f.logs), std::vector<std::string>{cut.substr(f.logs.size() + 1)});
  // The log aimed into a missing folder created no folders.
  EXPECT_FALSE(FileExists(f.missing));
}

TEST(HostileArguments, ALogThatCannotBeWrittenIsPassedOverInSilence) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string plain = scratch.path + "/plain.txt";
  std::string locked = scratch.path + "/locked";
  ASSERT_TRUE(WriteFile(plain, "plain text\n"));
  // Mode 0555 lets an ordinary user list the folder but not write to it.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  // Permission bits do not hold root back: then the directory is a read-only mount.
  if (geteuid() == 0) {
    std::string why;
    // Root gets a private mount namespace and a read-only tmpfs over the folder; when either step
    // fails, the test is skipped with the reason.
    if (!EnterPrivateMountNamespace(&why) || !MountTmpfs(locked, 65536, true, &why)) {
      GTEST_SKIP() << why;
    }
  }
  ProcessResult run = RunProcess(MakeCommand(
      {ZorbinelPath(), plain, "/T11", "/R1", "/L" + locked + "/results.log"}, kTimeout));
  if (geteuid() == 0) Unmount(locked);
  EXPECT_TRUE(run.exited && run.exitStatus == 0) << DescribeEnd(run);
  std::string expected =
      Accessing(plain) + RunningFor("1") + RunningType(11, "OS File Open/Close") + CompletedRun();
  EXPECT_TRUE(MatchPattern(expected, run.out).matched) << run.out;
  // Standard error is exactly the banner: a log that cannot be opened adds no message, and the run
  // still exits with 0.
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(ListDirectory(locked), std::vector<std::string>{});
}

}  // namespace
