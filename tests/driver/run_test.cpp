// RunTest and PrintTimestamped against a scripted engine: the statuses and argument lists
// that a real data file cannot show.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include "driver/histogram.h"
#include "driver/run_settings.h"
#include "engine/engine_calls.h"
#include "engine/engine_request.h"
#include "tests/engine/scripted_engine.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The local clock time with three-digit milliseconds. The whole string is matched as a regex, so
// each line must end the output exactly as shown.
const char kStarting[] = R"(\d\d:\d\d:\d\d\.\d{3}: Starting\.\.\.\n)";
const char kEnding[] = R"(\d\d:\d\d:\d\d\.\d{3}: Ending\.\.\.\n)";

struct RunResult {
  int returned;
  int64_t start = -1;
  int64_t end = -1;
  int64_t count = -1;
  std::string out;
  std::string err;
};

// Each test starts from InitRun's state. The -1 marks show afterwards which of the three fields
// RunTest actually wrote.
RunResult RunCaptured(int testType, int runTime = 1) {
  RunResult result{};
  RunContext run;
  InitRun(&run, testType, "data.btr", runTime);
  // Whatever a run does not hand back keeps these marks.
  run.startTime = -1;
  run.endTime = -1;
  run.count = -1;
  CaptureStdout();
  CaptureStderr();
  result.returned = RunTest(&run);
  result.err = GetCapturedStderr();
  result.out = GetCapturedStdout();
  result.start = run.startTime;
  result.end = run.endTime;
  result.count = run.count;
  return result;
}

class RunTestTest : public testing::Test {
 protected:
  // RunTest uses the scripted engine, EngineRequest, the trace switch and the histogram as
  // globals, so each is reset before and after every test.
  void SetUp() override {
    ResetScriptedEngine();
    EngineRequest = EngineRequestBlock{};
    TraceEngineCalls = 0;
    HistogramEnabled = 0;
    ClearHistogram();
  }
  void TearDown() override {
    TraceEngineCalls = 0;
    HistogramEnabled = 0;
    ClearHistogram();
  }
};

TEST(PrintTimestamped, PrintsLocalClockTimeWithMilliseconds) {
  struct tm local {};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 15;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  // With tm_isdst at -1, mktime chooses daylight saving itself, so the stamp prints back as
  // 09:05:03 in any time zone.
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  ASSERT_NE(when, time_t(-1));

  const struct {
    unsigned short milliseconds;
    const char* printed;
  } cases[] = {
      {7, "09:05:03.007: Starting...\n"},
      {0, "09:05:03.000: Starting...\n"},
      {999, "09:05:03.999: Starting...\n"},
  };
  for (const auto& c : cases) {
    CaptureStdout();
    // Milliseconds are padded to three digits: 7 prints as .007.
    PrintTimestampedAt(when, c.milliseconds, "Starting...");
    EXPECT_EQ(GetCapturedStdout(), c.printed);
  }

  CaptureStdout();
  // This reads the current clock, so only the shape of its line can be checked.
  PrintTimestamped("Ending...");
  EXPECT_TRUE(std::regex_match(GetCapturedStdout(), std::regex(kEnding)));
}

TEST_F(RunTestTest, OpenFailureBeforeTheLoopStopsTheRunWithoutStarting) {
  const struct {
    uint16_t status;
    const char* err;
  } cases[] = {
      {12, "Unable to Open File - Status 12\n"},
      {2, "Data File Corruption (Status 2) Detected!\nUnable to Open File - Status 2\n"},
      {30, "data.btr: Not a Btrieve File\nUnable to Open File - Status 30\n"},
      {0x8000,
       "Btrieve Error -32768: Operation=0, File=data.btr\n"
       "Unable to Open File - Status -32768\n"},
  };
  // Types 2 to 9 open before the run. A failed Open returns 1 before Starting is printed, after a
  // single call: operation 0 with length 0, key number 0 and the file name as key. Statuses 2 and
  // 30 add a line of their own, and 0x8000 is printed as the signed -32768.
  for (int testType : {2, 3, 4, 5, 6, 7, 8, 9}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << testType << " status " << c.status);
      ResetScriptedEngine();
      ScriptedEngine.statuses = {c.status};
      RunResult r = RunCaptured(testType);
      EXPECT_EQ(r.returned, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.start, -1);
      ASSERT_EQ(ScriptedEngine.calls.size(), 1U);
      EXPECT_EQ(ScriptedEngine.calls[0].operation, 0);
      EXPECT_EQ(ScriptedEngine.calls[0].lengthIn, 0U);
      EXPECT_EQ(ScriptedEngine.calls[0].key, "data.btr");
      EXPECT_EQ(ScriptedEngine.calls[0].keyNumber, 0);
      EXPECT_EQ(ScriptedEngine.calls[0].dataBuffer, DataBuffer);
    }
  }
}

TEST_F(RunTestTest, TypesWithoutAnIterationStopAfterStarting) {
  const struct {
    int testType;
    bool opens;
  } cases[] = {{7, true},   {8, true},   {9, true},   {0, false},         {10, false},
               {13, false}, {14, false}, {-1, false}, {2147483647, false}};
  // Types 7 to 9 open and then are refused as invalid, while the rest are refused without a call.
  // Starting is printed and the start time set, but end and count are left unwritten.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.testType);
    ResetScriptedEngine();
    HistogramEnabled = 1;
    RunResult r = RunCaptured(c.testType);
    EXPECT_EQ(r.returned, 1);
    EXPECT_TRUE(std::regex_match(r.out, std::regex(kStarting))) << r.out;
    EXPECT_EQ(r.err,
              "An invalid test type (" + std::to_string(c.testType) + ") was specified.\r\n");
    EXPECT_GE(r.start, 0);
    EXPECT_EQ(r.end, -1);
    EXPECT_EQ(r.count, -1);
    // The opened file is left to the final Reset: no Close.
    EXPECT_EQ(ScriptedEngine.calls.size(), c.opens ? 1U : 0U);
  }
}

// The pieces another program runs batches with: set-up, one batch or one iteration at a time,
// no clock.
TEST_F(RunTestTest, PrepareRunAndRunBatchWorkWithoutRunTest) {
  RunContext other;
  InitRun(&other, 10, "other.btr", 1);
  RunContext run;
  InitRun(&run, 3, "data.btr", 1);
  // Overrides the type's batch size, so one batch is five iterations.
  run.batchSize = 5;
  RunContext invalid;
  InitRun(&invalid, 8, "data.btr", 1);
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(PrepareRun(&other), 0);
  EXPECT_EQ(ScriptedEngine.calls.size(), 0U) << "type 10 opens nothing";
  EXPECT_EQ(PrepareRun(&run), 0);
  // 7, plus five from the batch and one from the single iteration, makes 13; the invalid type adds
  // nothing.
  int64_t count = 7;
  EXPECT_EQ(RunBatch(run, &count), 0);
  EXPECT_EQ(RunIteration(run, &count), 0);
  EXPECT_EQ(RunBatch(invalid, &count), 1);
  EXPECT_EQ(RunIteration(invalid, &count), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "An invalid test type (8) was specified.\r\n"
            "An invalid test type (8) was specified.\r\n");
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(count, 13);
  // The request is left pointing at the run's own key buffer.
  EXPECT_EQ(EngineRequest.keyBuffer, run.keyBuffer);
  EXPECT_STREQ(run.keyBuffer, "data.btr");
  EXPECT_STREQ(EngineRequest.fileName, "data.btr");
  ASSERT_EQ(ScriptedEngine.calls.size(), 7U);  // the Open, then six Step Last
  EXPECT_EQ(ScriptedEngine.calls[0].operation, 0);
  EXPECT_EQ(ScriptedEngine.calls[6].operation, 34);

  ResetScriptedEngine();
  // A failed Open makes PrepareRun return 1 and report the status.
  ScriptedEngine.statuses = {12};
  RunContext missing;
  InitRun(&missing, 2, "missing.btr", 1);
  CaptureStderr();
  EXPECT_EQ(PrepareRun(&missing), 1);
  EXPECT_EQ(GetCapturedStderr(), "Unable to Open File - Status 12\n");
}

TEST_F(RunTestTest, OpenCloseStopsAtTheFirstFailedOpenAndPassesTheLengthBack) {
  // The engine writes 42 back as the length. The lengths show that the first Open passes 0 and
  // every later call passes back what came out of the one before.
  ScriptedEngine.writesLength = true;
  ScriptedEngine.lengthOut = 42;
  // The Close's 3 passes unreported, and the fifth call, an Open that fails with 12, ends the run
  // with 1.
  ScriptedEngine.statuses = {0, 0, 0, 3, 12};
  RunResult r = RunCaptured(1);
  EXPECT_EQ(r.returned, 1);
  EXPECT_TRUE(std::regex_match(r.out, std::regex(kStarting))) << r.out;
  EXPECT_EQ(r.err, "Unable to Open File - Status 12\n");  // the Close's 3 is not looked at
  ASSERT_EQ(ScriptedEngine.calls.size(), 5U);
  const uint16_t operations[] = {0, 1, 0, 1, 0};
  const uint32_t lengths[] = {0, 42, 42, 42, 42};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ScriptedEngine.calls[i].operation, operations[i]) << i;
    EXPECT_EQ(ScriptedEngine.calls[i].lengthIn, lengths[i]) << i;
    EXPECT_EQ(ScriptedEngine.calls[i].key, "data.btr") << i;
  }
}

TEST_F(RunTestTest, FailedReadsAreReportedAndCountedInWholeBatches) {
  ScriptedEngine.statuses = {0};  // the Open
  // Every read after the Open fails, yet the run goes on to its one-second end and returns 0. Each
  // failure prints one line, and whole batches of 1000 are counted, so callCount is the count plus
  // the Open.
  ScriptedEngine.defaultStatus = 9;
  HistogramEnabled = 1;
  RunResult r = RunCaptured(4);
  ASSERT_EQ(r.returned, 0);
  EXPECT_GT(r.count, 0);
  EXPECT_EQ(r.count % 1000, 0);
  EXPECT_GE(r.end - r.start, 1000);
  EXPECT_EQ(ScriptedEngine.callCount, r.count + 1);

  std::string line = "Unable to Read File - Status 9\n";
  EXPECT_EQ(r.err.size(), line.size() * static_cast<size_t>(r.count));
  EXPECT_EQ(r.err.substr(0, line.size()), line);

  for (size_t i = 1; i < ScriptedEngine.calls.size(); ++i) {
    EXPECT_EQ(ScriptedEngine.calls[i].operation, 12);
    EXPECT_EQ(ScriptedEngine.calls[i].lengthIn, 65000U);
    EXPECT_EQ(ScriptedEngine.calls[i].keyNumber, 0);
  }

  // Starting, Ending, then the histogram, whose batches add up to the count.
  std::smatch lines;
  // The first group captures every histogram line after Ending.
  std::regex shape(std::string(kStarting) + kEnding + R"(((?:Histogram Size 1000, .*\n)+))");
  ASSERT_TRUE(std::regex_match(r.out, lines, shape)) << r.out;
  int64_t batches = 0;
  std::string histogram = lines[1];
  std::regex entry(R"(Histogram Size 1000, Time \d+\.\d{3}s, Count = (\d+)\n)");
  for (std::sregex_iterator it(histogram.begin(), histogram.end(), entry), end; it != end; ++it) {
    batches += std::stoll((*it)[1]);
  }
  // Each histogram line counts batches of 1000, so their sum times 1000 must equal the run's
  // count.
  EXPECT_EQ(batches * 1000, r.count);
}

TEST_F(RunTestTest, StepFirstBelowTheWrappersPassesTheSameArguments) {
  for (int testType : {5, 6}) {
    SCOPED_TRACE(testType);
    ResetScriptedEngine();
    ScriptedEngine.writesLength = true;
    // Only the low 16 bits survive: 0x10064 leaves 0x64, which is 100.
    ScriptedEngine.lengthOut = 0x10064;
    // Only the Open's trace line appears, so the trace covers just that call.
    ScriptedEngine.defaultStatus = 2;  // neither reports nor traces it
    ScriptedEngine.statuses = {0};
    TraceEngineCalls = 1;
    RunResult r = RunCaptured(testType);
    ASSERT_EQ(r.returned, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_match(
        r.out,
        std::regex(std::string("Op: 0, Buflen: 0, KeyNum: 0 Status: 0\n") + kStarting + kEnding)))
        << r.out.substr(0, 200);
    EXPECT_EQ(r.count % 1000, 0);
    EXPECT_EQ(ScriptedEngine.callCount, r.count + 1);
    for (size_t i = 1; i < ScriptedEngine.calls.size(); ++i) {
      const ScriptedCall& call = ScriptedEngine.calls[i];
      EXPECT_EQ(call.operation, 33);
      EXPECT_EQ(call.positionBlock, EngineRequest.positionBlock);
      EXPECT_EQ(call.dataBuffer, DataBuffer);
      EXPECT_EQ(call.lengthIn, 65000U);
      EXPECT_EQ(call.key, "data.btr");
      EXPECT_EQ(call.keyLength, 255);
      EXPECT_EQ(call.keyNumber, 0);
    }
    EXPECT_EQ(EngineRequest.dataLength, 0x64);  // the low 16 bits of what came back
  }
}

// Off a cache line, the kernel's copies of type 12's reads cost it about 5 % of its rate.
TEST(DataBufferTest, StartsOnACacheLine) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(DataBuffer) % 64, 0U);
}

}  // namespace
