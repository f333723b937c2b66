// zorbinel-mkfile run as a program: what it writes, what it refuses, and that a failed or
// interrupted run never leaves a file, whole or partial, under the target's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/standin/standin_test_support.h"

namespace {

// The last line of standard error after every refused argument list.
const std::string kUsageLine =
    "Usage: zorbinel-mkfile FILE [--records N] [--record-length L] [--key-length K] [--seed S] "
    "[--force]\n";

// Single quotes keep spaces and most shell characters in a path as they are.
std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// zorbinel-mkfile with `file`, then the blank-separated words of `options`.
ProcessResult RunMkfileOn(const std::string& file, const std::string& options) {
  std::vector<std::string> arguments = {file};
  for (const std::string& word : Words(options)) arguments.push_back(word);
  return RunMkfile(arguments);
}

TEST(MkfileTest, DefaultsMakeAThousandShuffledRecordsOfAHundredBytes) {
  ScratchFolder dir;
  std::string path = dir.Path("sample.dat");
  ProcessResult run = RunMkfile({path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, path + ": 1000 records of 100 bytes, 8-byte key, 32 pages of 4096 bytes\n");
  EXPECT_EQ(run.err, "");
  // Only the target may remain in the folder, no other file made by the run.
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"sample.dat"})
      << "a temporary file is left";
  Bytes bytes = ReadBytes(path);
  EXPECT_EQ(bytes.size(), 32u * 4096);
  RawDataFile raw = ReadRawDataFile(bytes);
  EXPECT_EQ(raw.recordCount, 1000u);
  EXPECT_EQ(raw.recordLength, 100u);
  EXPECT_EQ(raw.keyLength, 8u);
  EXPECT_EQ(raw.keyOffset, 0u);
  std::set<Bytes> keys;
  for (const Bytes& record : raw.records) keys.insert(KeyOf(raw, record));
  EXPECT_EQ(keys.size(), 1000u) << "keys are not distinct";
  // The first stored record does not hold the lowest key, so the records were shuffled.
  EXPECT_NE(KeyOf(raw, raw.records.front()), *keys.begin());
}

TEST(MkfileTest, EachOptionShapesTheFile) {
  struct Case {
    std::string arguments;
    uint64_t records;
    uint32_t recordLength;
    uint32_t keyLength;
    uint32_t pageSize;
    uint64_t pages;
  };
  // 0 records need only the header page; 50000 records of 100 bytes fill 1250 data pages at 40 to
  // a page; 65000-byte records move to 65536-byte pages.
  const Case cases[] = {
      {"--records 0", 0, 100, 8, 4096, 1},
      {"--records 1", 1, 100, 8, 4096, 3},
      {"--records 50000", 50000, 100, 8, 4096, 1 + 1250 + 247 + 2 + 1},
      {"--record-length 8", 1000, 8, 8, 4096, 1 + 2 + 5 + 1},
      {"--record-length 65000 --records 5", 5, 65000, 8, 65536, 1 + 5 + 1},
      {"--key-length 1 --records 256 --record-length 1", 256, 1, 1, 4096, 1 + 1 + 1},
      {"--key-length 255 --record-length 255 --records 100", 100, 255, 255, 4096, 1 + 7 + 7 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder dir;
    std::string path = dir.Path("shaped.dat");
    ProcessResult run = RunMkfileOn(path, c.arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    Bytes bytes = ReadBytes(path);
    RawDataFile raw = ReadRawDataFile(bytes);
    EXPECT_EQ(raw.recordCount, c.records);
    EXPECT_EQ(raw.records.size(), c.records);
    EXPECT_EQ(raw.recordLength, c.recordLength);
    EXPECT_EQ(raw.keyLength, c.keyLength);
    EXPECT_EQ(raw.pageSize, c.pageSize);
    EXPECT_EQ(raw.pageCount, c.pages);
    // The file is exactly its page count times its page size.
    EXPECT_EQ(bytes.size(), c.pageSize * c.pages);
  }
}

TEST(MkfileTest, SeedChoosesTheContentsAndRepeatsThem) {
  ScratchFolder dir;
  ASSERT_EQ(RunMkfileOn(dir.Path("a"), "--seed 42").exitStatus, 0);
  ASSERT_EQ(RunMkfileOn(dir.Path("b"), "--seed 42").exitStatus, 0);
  ASSERT_EQ(RunMkfileOn(dir.Path("c"), "--seed 43").exitStatus, 0);
  ASSERT_EQ(RunMkfileOn(dir.Path("d"), "").exitStatus, 0);
  ASSERT_EQ(RunMkfileOn(dir.Path("e"), "--seed 1").exitStatus, 0);
  EXPECT_EQ(ReadBytes(dir.Path("a")), ReadBytes(dir.Path("b")));
  EXPECT_NE(ReadBytes(dir.Path("a")), ReadBytes(dir.Path("c")));
  EXPECT_EQ(ReadBytes(dir.Path("d")), ReadBytes(dir.Path("e"))) << "the default seed is 1";
}

// Users keep files and expect the same arguments to make them again: the bytes of each
// shape, as a 64-bit FNV-1a digest, are those that earlier versions of the tool wrote. Sizes
// run from one page to several of the tool's write steps, and pages of 4 to 64 KiB.
TEST(MkfileTest, EachShapeMakesTheSameBytesAsEarlierVersions) {
  struct Shape {
    uint64_t records;
    uint32_t recordLength;
    uint32_t keyLength;
    uint64_t seed;
    uint64_t digest;
  };
  const Shape kShapes[] = {
      {0, 100, 8, 1u, 0x5d894dea63ede20au},
      {1, 100, 8, 1u, 0x0351df519f8ffd34u},
      {2, 100, 8, 1u, 0x9c882e20c7e8e46du},
      {256, 1, 1, 5u, 0x4d97100c4202f186u},
      {7, 9, 9, 2u, 0xf81e8f9854376bd1u},
      {1000, 20, 3, 7u, 0xac6b5d6b3f0700b4u},
      {65536, 4, 2, 3u, 0x4f43332dc40eefabu},
      {999, 300, 255, 11u, 0x44e4fe33f5654087u},
      {50, 65000, 255, 1u, 0x67414683527a640eu},
      {100000, 100, 8, 42u, 0x8708953943031258u},
      {12345, 16, 16, 18446744073709551615u, 0x9e6363af390e5ed8u},
      {30000, 57, 13, 9u, 0xde4c4e043ff0c621u},
  };
  ScratchFolder dir;
  for (const Shape& shape : kShapes) {
    std::string options = "--records " + std::to_string(shape.records) + " --record-length " +
                          std::to_string(shape.recordLength) + " --key-length " +
                          std::to_string(shape.keyLength) + " --seed " + std::to_string(shape.seed);
    SCOPED_TRACE(options);
    std::string path = dir.Path("shape.dat");
    // Removed first: these runs pass no --force, and the tool would refuse an existing file.
    unlink(path.c_str());
    ASSERT_EQ(RunMkfileOn(path, options).exitStatus, 0);
    // FNV-1a over every byte: start from the offset basis, then for each byte xor it in and
    // multiply by the 64-bit FNV prime.
    uint64_t digest = 0xcbf29ce484222325u;
    for (unsigned char byte : ReadBytes(path)) digest = (digest ^ byte) * 0x100000001b3u;
    EXPECT_EQ(digest, shape.digest);
  }
}

TEST(MkfileTest, RefusesToReplaceAFileUnlessForced) {
  ScratchFolder dir;
  std::string path = dir.Path("taken.dat");
  WriteBytes(path, Bytes{'k', 'e', 'e', 'p'});
  ProcessResult refused = RunMkfile({path});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "zorbinel-mkfile: " + path + " already exists (use --force to replace it)\n");
  EXPECT_EQ(ReadBytes(path), (Bytes{'k', 'e', 'e', 'p'}));
  // --force replaces the file; 0 records leave a single 4096-byte page.
  EXPECT_EQ(RunMkfileOn(path, "--force --records 0").exitStatus, 0);
  EXPECT_EQ(ReadBytes(path).size(), 4096u);
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"taken.dat"});

  // A directory is refused even with --force.
  ProcessResult folder = RunMkfileOn(dir.path, "--force");
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(folder.err, "zorbinel-mkfile: " + dir.path + " is a directory\n");
}

TEST(MkfileTest, BadArgumentsGetTheUsageLineAndExit2) {
  // 1001 records exceed the 256 that one-byte keys allow and 65537 the 65536 of two-byte keys; a
  // key length of 101 does not fit the default 100-byte record.
  const char* cases[] = {
      "",
      "x.dat extra.dat",
      "x.dat --bogus",
      "x.dat --records",
      "x.dat --records abc",
      "x.dat --records -1",
      "x.dat --records 1001 --key-length 1",
      "x.dat --records 65537 --key-length 2",
      "x.dat --record-length 0",
      "x.dat --record-length 65001",
      "x.dat --key-length 0",
      "x.dat --key-length 256",
      "x.dat --key-length 101",
      "x.dat --seed -3",
  };
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    // Each case runs in an empty folder of its own, so a relative x.dat would land there and be
    // seen.
    ScratchFolder dir;
    Command command = MakeCommand({MkfilePath()});
    for (const std::string& word : Words(arguments)) command.argv.push_back(word);
    command.workDir = dir.path;
    ProcessResult run = RunProcess(command);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_GE(run.err.size(), kUsageLine.size());
    // 17 characters is the length of the tool's message prefix.
    EXPECT_EQ(run.err.substr(0, 17), "zorbinel-mkfile: ");
    EXPECT_EQ(run.err.substr(run.err.size() - kUsageLine.size()), kUsageLine);
    // A refused run leaves no file at all.
    EXPECT_TRUE(ListDirectory(dir.path).empty());
  }
}

TEST(MkfileTest, HelpExplainsEveryOption) {
  ProcessResult run = RunMkfile({"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  for (const char* word : {"Usage:", "FILE", "--records", "--record-length", "--key-length",
                           "--seed", "--force", "Exit status"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

TEST(MkfileTest, FailedWriteLeavesNoFileBehind) {
  ScratchFolder dir;
  std::string path = dir.Path("limited.dat");
  WriteBytes(path, Bytes{'o', 'l', 'd'});
  // A file size limit of 64 blocks of 512 bytes stops the write a quarter of the way in.
  ProcessResult run =
      RunShell("ulimit -f 64 && " + Quoted(MkfilePath()) + " " + Quoted(path) + " --force");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  // File too large is the system's message for a write stopped at the size limit.
  EXPECT_EQ(run.err, "zorbinel-mkfile: cannot write " + path + ": File too large\n");
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"limited.dat"});
  EXPECT_EQ(ReadBytes(path), (Bytes{'o', 'l', 'd'})) << "the old file must survive";

  ProcessResult noFolder = RunMkfile({dir.Path("missing/x.dat")});
  EXPECT_EQ(noFolder.exitStatus, 1);
  // rfind from position 0 returns 0 only when the message starts with this prefix.
  EXPECT_EQ(noFolder.err.rfind("zorbinel-mkfile: cannot create " + dir.path + "/missing/", 0), 0u)
      << noFolder.err;
}

TEST(MkfileTest, InterruptedRunLeavesNoFile) {
  ScratchFolder dir;
  std::string path = dir.Path("big.dat");
  WriteBytes(path, Bytes{'o', 'l', 'd'});
  // Waits (a minute at most) until the tool has its new file open in the folder, named or
  // not, then stops it mid-write.
  ScratchFolder capture;  // the shell adds its own word about the killed job to its stderr
  // Standard error goes to a file in another folder, so it does not mix with the shell's own
  // report or show up in the target's folder.
  std::string script = Quoted(MkfilePath()) + " " + Quoted(path) + " --force --records 4000000 2>" +
                       Quoted(capture.Path("err")) +
                       " & pid=$!; "
                       "(sleep 120; kill -KILL $pid) >/dev/null 2>&1 & watchdog=$!; "
                       "for i in $(seq 6000); do "
                       "ls -l /proc/$pid/fd 2>/dev/null | grep -q " +
                       Quoted(dir.path) +
                       " && break; sleep 0.01; done; "
                       "kill -TERM $pid; wait $pid; echo $?; kill $watchdog";
  ProcessResult run = RunShell(script);
  // 143 is 128 plus 15, the shell's status for a job ended by SIGTERM.
  EXPECT_EQ(run.out, "143\n");
  Bytes err = ReadBytes(capture.Path("err"));
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "zorbinel-mkfile: interrupted; " + path + " was not written\n");
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"big.dat"});
  EXPECT_EQ(ReadBytes(path), (Bytes{'o', 'l', 'd'}));
}

TEST(MkfileTest, ProgressBarOnlyOnATerminal) {
  ScratchFolder dir;
  // Output goes to a pipe: no bar, so standard error stays empty.
  ProcessResult piped = RunMkfileOn(dir.Path("piped.dat"), "--records 200000");
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.err, "");
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to lend a terminal";
  // script(1) runs the tool on a pseudo-terminal and copies what it shows to standard output.
  ProcessResult shown = RunShell("script -qec \"" + MkfilePath() + " '" + dir.Path("shown.dat") +
                                 "' --records 200000\" /dev/null");
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_NE(shown.out.find("] 100%"), std::string::npos) << shown.out;
  ProcessResult small =
      RunShell("script -qec \"" + MkfilePath() + " '" + dir.Path("small.dat") + "'\" /dev/null");
  // The default 1000 records get no bar even on a terminal.
  EXPECT_EQ(small.out.find('%'), std::string::npos) << "no bar for a small file";
}

}  // namespace
