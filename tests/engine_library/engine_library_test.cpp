// zorbinel with the engine library that ZORBINEL_ENGINE names: every way binding it can fail
// stops the program before the run, with its message, exit status 1 and no log line; a library
// that binds is the one called, through the entry point ZORBINEL_ENGINE_SYMBOL names; and the
// stand-in's own library exports that entry point alone, under its soname.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected_output.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_texts.h"
#include "zorbinel/version.h"

namespace {

// environment holds NAME=value entries set for the run. args are inserted between the data file's
// name and /Lrun.log.
struct BindCase {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> args;  // after the data file's name
  std::string out;                // pattern, see expected_output.h
  std::string err;                // after the banner
};

void PrintTo(const BindCase& c, std::ostream* os) {
  *os << c.name;
}

// UNRESOLVED_LIBRARY and STANDIN_LIBRARY must expand to string literals, as their concatenation
// with these fragments requires.
#define LOAD_FAILED "Unable to load the engine library: "
#define NO_SUCH_FILE ": cannot open shared object file: No such file or directory\n"
// Both arguments must be string literals, since the message is built by concatenation.
#define NO_SYMBOL(library, symbol)                       \
  "The engine library " library " has no symbol " symbol \
  " (ZORBINEL_ENGINE_SYMBOL names its entry point)\n"

// Each stops before "Accessing Data File": nothing on standard output.
const BindCase kRefusals[] = {
    {"EmptyLibraryName",
     {"ZORBINEL_ENGINE="},
     {"/T2"},
     "",
     "ZORBINEL_ENGINE is set but empty: give the path or name of the engine library, or unset "
     "it for the built-in stand-in engine\n"},
    {"MissingFile",
     {"ZORBINEL_ENGINE=./libabsent.so"},
     {"/T2"},
     "",
     LOAD_FAILED "./libabsent.so" NO_SUCH_FILE},
    {"NameNotOnTheSearchPath",
     {"ZORBINEL_ENGINE=libzorbinel-absent.so.3"},
     {"/T1"},
     "",
     LOAD_FAILED "libzorbinel-absent.so.3" NO_SUCH_FILE},
    {"EvenForAnOperatingSystemType",
     {"ZORBINEL_ENGINE=./libabsent.so"},
     {"/T11"},
     "",
     LOAD_FAILED "./libabsent.so" NO_SUCH_FILE},
    {"NotALibrary",
     {"ZORBINEL_ENGINE=./data.btr"},
     {"/T2"},
     "",
     LOAD_FAILED "./data.btr: invalid ELF header\n"},
    {"ALibraryThatNeedsAMissingFunction",
     {"ZORBINEL_ENGINE=" UNRESOLVED_LIBRARY},
     {"/T2"},
     "",
     LOAD_FAILED UNRESOLVED_LIBRARY ": undefined symbol: zorbinel_test_absent_function\n"},
    {"NoEntryPoint",
     {"ZORBINEL_ENGINE=libm.so.6"},
     {"/T2"},
     "",
     NO_SYMBOL("libm.so.6", "zorbinel_engine_entry")},
    {"TheStandInsInnerNameIsHidden",
     {"ZORBINEL_ENGINE=" STANDIN_LIBRARY, "ZORBINEL_ENGINE_SYMBOL=StandInEngineCall"},
     {"/T2"},
     "",
     NO_SYMBOL(STANDIN_LIBRARY, "StandInEngineCall")},
    {"EmptySymbolName",
     {"ZORBINEL_ENGINE=" STANDIN_LIBRARY, "ZORBINEL_ENGINE_SYMBOL="},
     {"/T2"},
     "",
     "ZORBINEL_ENGINE_SYMBOL is set but empty: give the name of the engine library's entry "
     "point, or unset it for zorbinel_engine_entry\n"},
};

#define ACCESSING "Accessing Data File data.btr...\n"
#define STEP_FIRST "Running Test Type 2 (MKDE File StepFirst)...\n"

// Libraries that bind: the run goes on and its engine calls reach the entry point bound.
const BindCase kBindings[] = {
    {"TheDefaultEntryPointAnswers",
     {"ZORBINEL_ENGINE=" ANSWERING_LIBRARY},
     {"/T2", "/D"},
     ACCESSING STEP_FIRST "Op: 0, Buflen: 0, KeyNum: 0 Status: 86\n"
                          "Op: 28, Buflen: 0, KeyNum: 0 Status: 86\n",
     "Btrieve Error 86: Operation=0, File=data.btr\nUnable to Open File - Status 86\n"
     "Btrieve Error 86: Operation=28, File=data.btr\n"},
    {"TheNamedEntryPointAnswers",
     {"ZORBINEL_ENGINE=" ANSWERING_LIBRARY, "ZORBINEL_ENGINE_SYMBOL=answering_other_entry"},
     {"/T2", "/D"},
     ACCESSING STEP_FIRST "Op: 0, Buflen: 0, KeyNum: 0 Status: 94\n"
                          "Op: 28, Buflen: 0, KeyNum: 0 Status: 94\n",
     "Btrieve Error 94: Operation=0, File=data.btr\nUnable to Open File - Status 94\n"
     "Btrieve Error 94: Operation=28, File=data.btr\n"},
    {"ASymbolAloneLeavesTheBuiltInEngine",
     {"ZORBINEL_ENGINE_SYMBOL=answering_other_entry"},
     {"/T2", "/R1"},
     std::string(ACCESSING "Running for 1 second...\n" STEP_FIRST) + kStartingLine + kEndingLine +
         kRateLine,
     ""},
};

// Both tables use this fixture, because BoundLibrary derives from it. The two variables are
// cleared once for the suite, and each run then gets only the case's own environment entries.
class Binding : public testing::TestWithParam<BindCase> {
 protected:
  // The cases say which variables are set; none comes from the suite's own environment.
  static void SetUpTestSuite() {
    unsetenv("ZORBINEL_ENGINE");
    unsetenv("ZORBINEL_ENGINE_SYMBOL");
  }
};

// Makes data.btr first, then runs the program on it. Inserting at begin() + 2 puts the case's
// options after the program and the name, giving for example data.btr /T2 /D /Lrun.log.
ProcessResult RunCase(const ScratchFolder& dir, const BindCase& c) {
  ProcessResult made = RunProcess(MakeCommand({ZORBINEL_MKFILE_BIN, dir.Path("data.btr")}));
  EXPECT_EQ(made.exitStatus, 0) << made.err;
  Command command = MakeCommand({ZORBINEL_BIN, "data.btr", "/Lrun.log"});
  command.argv.insert(command.argv.begin() + 2, c.args.begin(), c.args.end());
  command.environment = c.environment;
  command.workDir = dir.path;
  return RunProcess(command);
}

void ExpectOutput(const BindCase& c, const ProcessResult& run) {
  PatternMatch out = MatchPattern(c.out, run.out);
  EXPECT_TRUE(out.matched) << "standard output\n" << out.why;
  PatternMatch err = MatchPattern(std::string(kBanner) + c.err, run.err);
  EXPECT_TRUE(err.matched) << "standard error\n" << err.why;
}

// Exit 1 with no run.log shows that each refusal stopped the program before anything was logged.
TEST_P(Binding, StopsBeforeTheRunAndLogsNothing) {
  const BindCase& c = GetParam();
  ScratchFolder dir;
  ProcessResult run = RunCase(dir, c);
  ExpectOutput(c, run);
  EXPECT_EQ(run.exitStatus, 1) << DescribeEnd(run);
  EXPECT_FALSE(FileExists(dir.Path("run.log")));
}

class BoundLibrary : public Binding {};

// A case with no expected error text is a completed run and must exit 0, and any other must exit
// 1. Either way run.log must match kLogLine, and a run that did not complete logs 0.000 as its
// rate.
TEST_P(BoundLibrary, IsTheOneCalled) {
  const BindCase& c = GetParam();
  ScratchFolder dir;
  ProcessResult run = RunCase(dir, c);
  ExpectOutput(c, run);
  bool completed = c.err.empty();
  EXPECT_EQ(run.exitStatus, completed ? 0 : 1) << DescribeEnd(run);
  // Past the binding, a run logs its rate whether it completed or not.
  PatternMatch log = MatchPattern(kLogLine, ReadFile(dir.Path("run.log")));
  ASSERT_TRUE(log.matched) << log.why;
  if (!completed) {
    EXPECT_EQ(log.rates[0], "0.000       ");
  }
}

std::string CaseName(const testing::TestParamInfo<BindCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Refusals, Binding, testing::ValuesIn(kRefusals), CaseName);
INSTANTIATE_TEST_SUITE_P(Libraries, BoundLibrary, testing::ValuesIn(kBindings), CaseName);

// No arguments bring the usage text even though the named library does not exist, which shows that
// the library is not loaded for it.
TEST_F(Binding, TheUsageTextNeedsNoEngine) {
  ScratchFolder dir;
  Command command = MakeCommand({ZORBINEL_BIN});
  command.environment = {"ZORBINEL_ENGINE=./libabsent.so"};
  command.workDir = dir.path;
  ProcessResult run = RunProcess(command);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(kBanner) + kUsage);
  EXPECT_EQ(run.exitStatus, 1) << DescribeEnd(run);
}

// The lines of a tool's output that contain `text`.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
  // getline drops each '\n', so the lines come back without their ends.
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(StandInLibrary, ExportsTheEntryPointAloneUnderItsSoname) {
  // Each symbol line of nm must contain a blank; exactly one line is allowed, and cutting it at
  // its first blank drops the address, leaving the type and name.
  ProcessResult symbols = RunProcess(MakeCommand({"nm", "-D", "--defined-only", STANDIN_LIBRARY}));
  ASSERT_EQ(symbols.exitStatus, 0) << symbols.err;
  std::vector<std::string> lines = LinesWith(symbols.out, " ");
  ASSERT_EQ(lines.size(), 1U) << symbols.out;
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " T zorbinel_engine_entry");

  ProcessResult dynamic = RunProcess(MakeCommand({"objdump", "-p", STANDIN_LIBRARY}));
  ASSERT_EQ(dynamic.exitStatus, 0) << dynamic.err;
  std::string version = kZorbinelVersion;
  // The major version is the text before the first dot, or the whole version when there is none.
  // For a version a.b.c the soname must end in .a and the file name in .a.b.c.
  std::string major = version.substr(0, version.find('.'));
  EXPECT_EQ(LinesWith(dynamic.out, "SONAME"),
            std::vector<std::string>{"  SONAME               libzorbinel-standin.so." + major});
  std::string file = STANDIN_LIBRARY;
  EXPECT_EQ(file.substr(file.rfind('/') + 1), "libzorbinel-standin.so." + version);
}

}  // namespace
