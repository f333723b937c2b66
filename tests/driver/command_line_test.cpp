/*
 * Checks how the command line is read. AsksForUsage decides from the argument count and question
 * marks. ReadOptions applies switches to a RunContext and to the global settings. ReadNumber
 * parses like atol but saturates to 32 bits, and TestNameOf maps type numbers to names.
 * ReadCaptured resets the globals before every call, because switches set in one case would
 * otherwise carry into the next.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_settings.h"
#include "driver/test_types.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// argv as main receives it: the program's name first.
std::vector<const char*> Arguments(std::vector<const char*> after) {
  // The first entry is skipped as the program's name, so every case gets one in front.
  after.insert(after.begin(), "zorbinel");
  return after;
}

TEST(AsksForUsage, WrongCountsAndQuestionMarksAskForTheUsage) {
  const struct {
    std::vector<const char*> arguments;
    bool asks;
  } cases[] = {
      {{}, true},
      {{"data.btr", "/R1", "/T2", "/H", "/D"}, true},
      {{"data.btr", "/R1", "/T2", "/H"}, false},
      {{"data.btr"}, false},
      {{"?"}, true},
      {{"/?"}, true},
      {{"-?x"}, true},
      {{"a?"}, true},
      {{"ab?"}, false},
      {{"x"}, false},
      {{""}, true},
  };
  // Traced from the table, no arguments and five arguments ask, while one or four do not. A
  // question mark as the first or second character of the first argument asks, but "ab?" does not,
  // and an empty first argument asks too.
  for (const auto& c : cases) {
    std::vector<const char*> argv = Arguments(c.arguments);
    EXPECT_EQ(AsksForUsage(static_cast<int>(argv.size()), argv.data()), c.asks)
        << (c.arguments.empty() ? "(none)" : c.arguments[0]) << " and "
        << (c.arguments.empty() ? 0 : c.arguments.size() - 1) << " more";
  }
}

struct OptionsResult {
  int testType = kDefaultTestType;
  int runTime = kDefaultRunTime;
  std::string out;
};

// Clears DebugLevel, HistogramEnabled, LogEnabled and LogFileName, and puts the data file name
// before the options as their first argument.
OptionsResult ReadCaptured(std::vector<const char*> options) {
  DebugLevel = 0;
  HistogramEnabled = 0;
  LogEnabled = 0;
  LogFileName[0] = '\0';
  options.insert(options.begin(), "data.btr");
  std::vector<const char*> argv = Arguments(options);
  RunContext run;
  // Starts from the defaults, which the case with no options shows to be type 1 and ten seconds.
  InitRun(&run, kDefaultTestType, "data.btr", kDefaultRunTime);
  CaptureStdout();
  ReadOptions(static_cast<int>(argv.size()), argv.data(), &run);
  OptionsResult result;
  result.out = GetCapturedStdout();
  result.testType = run.testType;
  result.runTime = run.runTime;
  // The row and batch size follow the type.
  EXPECT_EQ(run.type, FindTestType(run.testType));
  // The type entry and batch size are checked after every read, so a changed testType must bring
  // them along.
  EXPECT_EQ(run.batchSize, BatchSizeOf(run.testType));
  return result;
}

TEST(ReadOptions, ReadsFromTheLastToTheFirstSoTheLeftmostWins) {
  const struct {
    std::vector<const char*> options;
    int testType;
    int runTime;
    const char* out;
  } cases[] = {
      {{}, 1, 10, ""},
      {{"/R2"}, 1, 2, "Running for 2 seconds...\n"},
      {{"/R1"}, 1, 1, "Running for 1 second...\n"},
      {{"/R0"}, 1, 1, "Running for 1 second...\n"},
      {{"/R-3"}, 1, 1, "Running for 1 second...\n"},
      {{"/Rabc"}, 1, 1, "Running for 1 second...\n"},
      {{"/R5", "/R7"}, 1, 5, "Running for 7 seconds...\nRunning for 5 seconds...\n"},
      {{"/T3", "/T12"}, 3, 10, ""},
      {{"-t11", "xr3"}, 11, 3, "Running for 3 seconds...\n"},
      {{"/Tx"}, 0, 10, ""},
      {{"/T-2147483649"}, -2147483647 - 1, 10, ""},
      {{"/", "", "/Q9"}, 1, 10, ""},
  };
  // The cases show the rules. "/R5 /R7" prints 7 and then 5 and keeps 5. A run time below 1, or
  // one that is not a number, becomes 1, while "/Tx" gives type 0. The first character and letter
  // case are ignored ("-t11", "xr3"), and unknown or empty switches change nothing.
  for (const auto& c : cases) {
    OptionsResult r = ReadCaptured(c.options);
    SCOPED_TRACE(testing::Message() << c.options.size() << " options, first "
                                    << (c.options.empty() ? "(none)" : c.options[0]));
    EXPECT_EQ(r.testType, c.testType);
    EXPECT_EQ(r.runTime, c.runTime);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(DebugLevel + HistogramEnabled + LogEnabled, 0) << "no switch was given";
  }
}

TEST(ReadOptions, SwitchesTheRunSettings) {
  ReadCaptured({"-h"});
  EXPECT_EQ(HistogramEnabled, 1);
  ReadCaptured({"xH"});
  EXPECT_EQ(HistogramEnabled, 1);
  // The histogram reads 0 again only because ReadCaptured cleared it; /d sets DebugLevel to 2.
  ReadCaptured({"/d"});
  EXPECT_EQ(DebugLevel, 2);
  EXPECT_EQ(HistogramEnabled, 0);

  // Since options are read from the last one back, the leftmost /L names the log.
  ReadCaptured({"/Lfirst.log", "/Lsecond.log"});
  EXPECT_EQ(LogEnabled, 1);
  EXPECT_STREQ(LogFileName, "first.log");
  ReadCaptured({"/L"});
  EXPECT_EQ(LogEnabled, 1);
  EXPECT_STREQ(LogFileName, "");

  std::string longName(300, 'n');
  std::string option = "/L" + longName;
  ReadCaptured({option.c_str()});
  // A name longer than the buffer is cut to 254 characters.
  EXPECT_EQ(std::string(LogFileName), longName.substr(0, 254));
  // Cleared so that later tests do not start with logging on.
  LogEnabled = 0;
  LogFileName[0] = '\0';
}

TEST(ReadNumber, ReadsAsAtolDoesAndSaturatesTo32Bits) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"- 5", 0},
      {"12", 12},
      {"007", 7},
      {" \t\n\v\f\r42x", 42},
      {"+7", 7},
      {"-3", -3},
      {"1 2", 1},
      {"0x10", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

// Type 13 has an empty name, while 14 and every negative number give "Undefined".
TEST(TestNameOf, NamesEveryTypeAndUndefinedOutsideTheTable) {
  EXPECT_STREQ(TestNameOf(0), "Undefined");
  EXPECT_STREQ(TestNameOf(1), "MKDE File Open/Close");
  EXPECT_STREQ(TestNameOf(5), "MKDE StepFirst without Kalvenor Wrapper");
  EXPECT_STREQ(TestNameOf(6), "MKDE StepFirst without BTRV Wrapper");
  EXPECT_STREQ(TestNameOf(10), "MKDE File Test 10");
  EXPECT_STREQ(TestNameOf(12), "OS File Open/Read512B/Read16KB/Close");
  EXPECT_STREQ(TestNameOf(13), "");
  EXPECT_STREQ(TestNameOf(14), "Undefined");
  EXPECT_STREQ(TestNameOf(-1), "Undefined");
  EXPECT_STREQ(TestNameOf(-2147483647 - 1), "Undefined");
}

}  // namespace
