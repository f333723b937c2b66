/*
 * Finds the programs under test through environment variables read once, and runs them in a test's
 * scratch folder through an optional launcher. RunZorbinel and MakeDataFile both build their
 * command with UnderTest, which puts the program first in argv and sets the launcher and the
 * working directory. MakeDataFile turns a nonzero exit of zorbinel-mkfile into a test failure and
 * returns whether it succeeded, so callers can stop early. DamageHeader then edits one byte of a
 * file made that way.
 */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tests/support/expected_output.h"

namespace {

// An unset variable reads as an empty string, which callers report as not set.
std::string Variable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

const E2eSettings& Settings() {
  // A function-local static, so the environment is read on the first call only; changes made to it
  // afterwards are not seen.
  static const E2eSettings settings{Variable("ZORBINEL_BIN"), Variable("ZORBINEL_MKFILE_BIN"),
                                    Variable("ZORBINEL_LAUNCHER")};
  return settings;
}

bool TargetIsWindows() {
  // Decided by the text-mode line end the build writes, not by the host the tests run on.
  return TextModeCrlf();
}

Command UnderTest(const std::string& program, const std::vector<std::string>& args,
                  const ScratchFolder& dir) {
  Command command;
  command.argv = {program};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.launcher = Settings().launcher;
  command.workDir = dir.path;
  return command;
}

ProcessResult RunZorbinel(const ScratchFolder& dir, const std::vector<std::string>& args) {
  // The run is still attempted after this check fails, so the test goes on to show what came back.
  EXPECT_FALSE(Settings().zorbinel.empty()) << "ZORBINEL_BIN is not set";
  return RunProcess(UnderTest(Settings().zorbinel, args, dir));
}

bool MakeDataFile(const ScratchFolder& dir, const std::string& name,
                  const std::vector<std::string>& options) {
  EXPECT_FALSE(Settings().mkfile.empty()) << "ZORBINEL_MKFILE_BIN is not set";
  std::vector<std::string> args = {name};
  args.insert(args.end(), options.begin(), options.end());
  ProcessResult made = RunProcess(UnderTest(Settings().mkfile, args, dir));
  EXPECT_EQ(made.exitStatus, 0) << "zorbinel-mkfile " << name << ": " << DescribeEnd(made) << ": "
                                << made.err;
  return made.exitStatus == 0;
}

void DamageHeader(const std::string& path) {
  // Reads the byte at offset 32 and writes it back XORed with 0x5A. A nonzero mask always changes
  // the byte. seekg and then seekp are both needed because one stream both reads and writes at the
  // same offset.
  constexpr std::streamoff kRecordCountOffset = 32;
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(kRecordCountOffset);
  char byte = 0;
  file.get(byte);
  file.seekp(kRecordCountOffset);
  file.put(static_cast<char>(byte ^ 0x5A));
  EXPECT_TRUE(file.good()) << "cannot damage " << path;
}
