// The operating-system test types on files that are not regular files: a FIFO without a writer
// or with one that writes nothing must not hold the run up (its open and reads return at once,
// so the run measures). A directory opens for reading here and is measured too; the Windows
// build refuses it with "File Open Failed" (telling it apart here would cost a system call in
// every iteration).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/reliability/test_files.h"
#include "tests/support/expected_output.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_texts.h"

namespace {

// A hang fails the test long before CTest's own limit.
constexpr double kTimeout = 30;

std::string Announced(const std::string& path, int testType) {
  return "Accessing Data File " + path + "...\n" + "Running for 1 second...\n" +
         "Running Test Type " + std::to_string(testType) + " (" + TestName(testType) + ")...\n";
}

TEST(SpecialFiles, FifosAndDirectoriesAreMeasuredWithoutWaiting) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string lonelyFifo = scratch.path + "/no-writer";
  const std::string idleFifo = scratch.path + "/idle-writer";
  const std::string directory = scratch.path + "/folder";
  ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(idleFifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // This process holds the second FIFO open for writing, and writes nothing. (Read and write:
  // an open for writing alone would wait for a reader.)
  int idleWriter = open(idleFifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(idleWriter, 0);

  struct Case {
    std::string path;
    int testType;
  };
  std::vector<Case> cases;
  for (int testType : {11, 12}) {
    for (const std::string& path : {lonelyFifo, idleFifo, directory})
      cases.push_back({path, testType});
  }
  std::vector<Command> commands;
  for (const Case& c : cases) {
    commands.push_back(
        MakeCommand({ZorbinelPath(), c.path, "/T" + std::to_string(c.testType), "/R1"}, kTimeout));
  }
  std::vector<ProcessResult> runs = RunTogether(commands);
  close(idleWriter);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const ProcessResult& run = runs[i];
    SCOPED_TRACE(c.path + " under type " + std::to_string(c.testType));
    EXPECT_TRUE(run.exited && run.exitStatus == 0) << DescribeEnd(run);
    EXPECT_TRUE(
        MatchPattern(Announced(c.path, c.testType) + kStartingLine + kEndingLine + kRateLine,
                     run.out)
            .matched)
        << run.out;
    EXPECT_EQ(run.err, kBanner);
  }
}

}  // namespace
