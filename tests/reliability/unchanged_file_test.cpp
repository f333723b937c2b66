// Every test type reads the data file and leaves it exactly as it was: bytes, size and
// modification time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/reliability/test_files.h"
#include "tests/support/expected_output.h"
#include "tests/support/program_texts.h"

namespace {

// Eight types, each run once with /L, are why the log at the end must hold exactly eight log
// lines.
const int kEveryTestType[] = {1, 2, 3, 4, 5, 6, 11, 12};

struct FileState {
  std::string bytes;
  off_t size;
  timespec modified;
};

// A failed stat or read records a test failure but still returns, with the fields left zero.
FileState StateOf(const std::string& path) {
  FileState state{};
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  state.size = info.st_size;
  // st_mtim carries nanoseconds, so a rewrite within the same second still shows.
  state.modified = info.st_mtim;
  EXPECT_TRUE(ReadWholeFile(path, &state.bytes));
  return state;
}

TEST(UnchangedFile, EveryTestTypeWithTraceHistogramAndLogLeavesTheDataFileAsItWas) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string data = scratch.path + "/data.dat";
  std::string log = scratch.path + "/results.log";
  ASSERT_EQ(MakeDataFile(data, "--records 2000 --seed 4"), "");
  FileState before = StateOf(data);

  // At most three options fit beside the file name: /T and /R1 with each of /D, /H, /L.
  std::vector<Command> commands;
  // Three runs per type, 24 in all, started together against the one data file.
  for (int testType : kEveryTestType) {
    for (const std::string& option : {std::string("/D"), std::string("/H"), "/L" + log}) {
      commands.push_back(
          MakeCommand({ZorbinelPath(), data, "/T" + std::to_string(testType), "/R1", option}));
      // /D writes a trace line per call, so that run's output is discarded instead of captured.
      if (option == "/D") commands.back().stdoutTo = Stdout::kDiscarded;  // every call's trace
    }
  }
  std::vector<ProcessResult> runs = RunTogether(commands);

  for (size_t i = 0; i < runs.size(); ++i) {
    const ProcessResult& run = runs[i];
    // argv[2] is the /T option and argv[4] the /D, /H or /L option, naming the failing run.
    SCOPED_TRACE(commands[i].argv[2] + " " + commands[i].argv[4]);
    EXPECT_TRUE(run.exited && run.exitStatus == 0) << DescribeEnd(run);
    EXPECT_EQ(run.err, kBanner);
  }
  FileState after = StateOf(data);
  EXPECT_EQ(after.size, before.size);
  EXPECT_TRUE(after.bytes == before.bytes) << "the data file's bytes changed";
  // Seconds and nanoseconds are compared separately, since timespec has no operator==.
  EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
  EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
  std::string logged;
  ASSERT_TRUE(ReadWholeFile(log, &logged));
  std::string eightLines;
  // The log is shared by all eight /L runs, so the pattern repeats the log line once per run.
  for (int i = 0; i < 8; ++i) eightLines += kLogLine;
  EXPECT_TRUE(MatchPattern(eightLines, logged).matched) << logged;
}

}  // namespace
