// BTRV, CallEngine and ResetEngine against a scripted entry point.
#include "engine/engine_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console_output.h"
#include "engine/engine_request.h"
#include "tests/engine/scripted_engine.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Each test starts with a fresh scripted engine, tracing off, and a request for data.btr whose key
// buffer holds the file name and whose data buffer is the shared DataBuffer. TearDown turns
// tracing off again so that no later test inherits it.
class EngineCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptedEngine();
    TraceEngineCalls = 0;
    EngineRequest = EngineRequestBlock{};
    snprintf(EngineRequest.fileName, sizeof EngineRequest.fileName, "%s", "data.btr");
    snprintf(key_, sizeof key_, "%s", "data.btr");
    EngineRequest.keyBuffer = key_;
    EngineRequest.dataBuffer = DataBuffer;
  }
  void TearDown() override { TraceEngineCalls = 0; }

  // Storage for the key the request points at, so it must live as long as the fixture does.
  char key_[kFileNameSize];
};

// When passesLength is false, BTRV gets a null length pointer. engineWrites says whether the
// scripted engine stores engineWritesLength through the length it is given.
struct LengthCase {
  const char* name;
  bool passesLength;
  bool engineWrites;
  uint32_t lengthIn;
  uint32_t engineWritesLength;
  uint32_t lengthSeen;   // what the entry point is offered
  uint32_t lengthAfter;  // what the caller's length holds afterwards
};

// BTRV's length is 16 bits and the entry point's is 32. A null pointer offers 0, 65000 is widened
// without sign, and only the low 16 bits are stored back, so 0x12345 comes back as 0x2345. Every
// case expects key length 255.
TEST_F(EngineCallsTest, BtrvAdaptsTheLengthAndPassesTheArguments) {
  const LengthCase cases[] = {
      {"null length offers 0", false, true, 0, 4321, 0, 0},
      {"length widened without sign", true, false, 65000, 0, 65000, 65000},
      {"returned length stored back", true, true, 65000, 120, 65000, 120},
      {"only the low 16 bits come back", true, true, 10, 0x12345, 10, 0x2345},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScriptedEngine();
    ScriptedEngine.writesLength = c.engineWrites;
    ScriptedEngine.lengthOut = c.engineWritesLength;
    ScriptedEngine.statuses = {0xABCD};
    unsigned char position[kPositionBlockSize];
    char data[8];
    char key[] = "k";
    auto length = static_cast<uint16_t>(c.lengthIn);
    // Key number -1 checks that a signed key number reaches the entry point unchanged.
    uint16_t status = BTRV(33, position, data, c.passesLength ? &length : nullptr, key, -1);
    EXPECT_EQ(status, 0xABCD);
    ASSERT_EQ(ScriptedEngine.calls.size(), 1U);
    const ScriptedCall& call = ScriptedEngine.calls[0];
    EXPECT_EQ(call.operation, 33);
    EXPECT_EQ(call.positionBlock, position);
    EXPECT_EQ(call.dataBuffer, data);
    EXPECT_EQ(call.lengthIn, c.lengthSeen);
    EXPECT_EQ(call.keyBuffer, key);
    EXPECT_EQ(call.keyLength, 255);
    EXPECT_EQ(call.keyNumber, -1);
    EXPECT_EQ(length, c.passesLength ? c.lengthAfter : c.lengthIn);
  }
}

struct StatusCase {
  uint16_t engineStatus;
  int returned;
  const char* message;
};

// Statuses 0, 3, 4, 5, 9, 12 and 22 are returned without a message. Statuses 2 and 54 both print
// the status-2 corruption line, 30 names the file, and every other status prints an error with the
// operation and file. The 16-bit status is returned as signed, so 0x8001 becomes -32767 and 0xFFFF
// becomes -1.
TEST_F(EngineCallsTest, CallEngineClassifiesEveryStatus) {
  const StatusCase cases[] = {
      {0, 0, ""},
      {3, 3, ""},
      {4, 4, ""},
      {5, 5, ""},
      {9, 9, ""},
      {12, 12, ""},
      {22, 22, ""},
      {2, 2, "Data File Corruption (Status 2) Detected!\n"},
      {54, 54, "Data File Corruption (Status 2) Detected!\n"},
      {30, 30, "data.btr: Not a Btrieve File\n"},
      {1, 1, "Btrieve Error 1: Operation=34, File=data.btr\n"},
      {6, 6, "Btrieve Error 6: Operation=34, File=data.btr\n"},
      {55, 55, "Btrieve Error 55: Operation=34, File=data.btr\n"},
      {0x8001, -32767, "Btrieve Error -32767: Operation=34, File=data.btr\n"},
      {0xFFFF, -1, "Btrieve Error -1: Operation=34, File=data.btr\n"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.engineStatus);
    ScriptedEngine.statuses = {c.engineStatus};
    EngineRequest.operation = 34;
    // Each capture is ended by its getter before the next pass starts another, which is what lets
    // the loop capture on every pass.
    CaptureStdout();
    CaptureStderr();
    int status = CallEngine(&EngineRequest);
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    EXPECT_EQ(status, c.returned);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(out, "");  // no trace without /D
  }
}

// The request's fields reach the entry point unchanged, the key as the text in the key buffer, and
// the length the engine writes back, 77, lands in dataLength.
TEST_F(EngineCallsTest, CallEngineHandsTheRequestToTheEngine) {
  ScriptedEngine.writesLength = true;
  ScriptedEngine.lengthOut = 77;
  EngineRequest.operation = 33;
  EngineRequest.dataLength = 65000;
  EngineRequest.keyNumber = 3;
  EXPECT_EQ(CallEngine(&EngineRequest), 0);
  ASSERT_EQ(ScriptedEngine.calls.size(), 1U);
  const ScriptedCall& call = ScriptedEngine.calls[0];
  EXPECT_EQ(call.operation, 33);
  EXPECT_EQ(call.positionBlock, EngineRequest.positionBlock);
  EXPECT_EQ(call.dataBuffer, DataBuffer);
  EXPECT_EQ(call.lengthIn, 65000U);
  EXPECT_EQ(call.key, "data.btr");
  EXPECT_EQ(call.keyNumber, 3);
  EXPECT_EQ(EngineRequest.dataLength, 77);
}

TEST_F(EngineCallsTest, TraceShowsTheCallBeforeItAndTheStatusAfter) {
  TraceEngineCalls = 1;
  ScriptedEngine.writesLength = true;
  ScriptedEngine.lengthOut = 77;
  // The two statuses answer the two calls in order.
  ScriptedEngine.statuses = {0, 0x8001};

  EngineRequest.operation = 0;
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(CallEngine(&EngineRequest), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), "Op: 0, Buflen: 0, KeyNum: 0 Status: 0\n");

  // The length traced is the one offered, not the one the engine wrote back.
  EngineRequest.operation = 33;
  EngineRequest.dataLength = 65000;
  EngineRequest.keyNumber = -2;
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(CallEngine(&EngineRequest), -32767);
  EXPECT_EQ(GetCapturedStderr(), "Btrieve Error -32767: Operation=33, File=data.btr\n");
  EXPECT_EQ(GetCapturedStdout(), "Op: 33, Buflen: 65000, KeyNum: -2 Status: -32767\n");
}

// ResetEngine issues operation 28 through CallEngine with a null key buffer and key number 0. It
// keeps the run's data length, data buffer, position block and file name. The new operation and
// key buffer are left in the request afterwards, and a nonzero status is reported like any other
// call's.
TEST_F(EngineCallsTest, ResetReleasesThroughCallEngineKeepingTheRunsFields) {
  TraceEngineCalls = 1;
  ScriptedEngine.statuses = {1};
  EngineRequest.operation = 33;
  EngineRequest.dataLength = 1234;
  EngineRequest.keyNumber = 5;
  EngineRequest.positionBlock[0] = 0x5A;

  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(ResetEngine(), 1);
  EXPECT_EQ(GetCapturedStderr(), "Btrieve Error 1: Operation=28, File=data.btr\n");
  EXPECT_EQ(GetCapturedStdout(), "Op: 28, Buflen: 1234, KeyNum: 0 Status: 1\n");

  ASSERT_EQ(ScriptedEngine.calls.size(), 1U);
  const ScriptedCall& call = ScriptedEngine.calls[0];
  EXPECT_EQ(call.operation, 28);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.lengthIn, 1234U);
  EXPECT_EQ(call.dataBuffer, DataBuffer);
  EXPECT_EQ(EngineRequest.operation, 28);
  EXPECT_EQ(EngineRequest.keyBuffer, nullptr);
  EXPECT_EQ(EngineRequest.dataLength, 1234);
  EXPECT_EQ(EngineRequest.positionBlock[0], 0x5A);
  EXPECT_STREQ(EngineRequest.fileName, "data.btr");
}

// A program that installs a sink gets every message, whole and in order, and standard error
// gets none of them; the sink it replaced comes back when it is put back.
TEST_F(EngineCallsTest, MessagesGoToTheInstalledSink) {
  std::string collected;
  // The lambda captures nothing, so the string to append to reaches it through the context
  // pointer.
  MessageSink collector{[](void* context, const char* text, size_t length) {
                          static_cast<std::string*>(context)->append(text, length);
                        },
                        &collected};
  std::string longName(255, 'n');
  // The three calls get a not-a-file status, a corruption status and a generic error in that
  // order; the third call is made after a 255-character name has been copied in, so its message
  // carries that name.
  ScriptedEngine.statuses = {30, 2, 1};
  CaptureStderr();
  MessageSink previous = SetMessageSink(collector);
  CallEngine(&EngineRequest);
  CallEngine(&EngineRequest);
  snprintf(EngineRequest.fileName, sizeof EngineRequest.fileName, "%s", longName.c_str());
  CallEngine(&EngineRequest);
  PrintError("%s|%s|%s|%s|%s\n", longName.c_str(), longName.c_str(), longName.c_str(),
             longName.c_str(), longName.c_str());  // past any fixed buffer of the sink's
  SetMessageSink(previous);
  PrintError("after\n");
  EXPECT_EQ(GetCapturedStderr(), "after\n");
  std::string five = longName + "|" + longName + "|" + longName + "|" + longName + "|" + longName;
  EXPECT_EQ(collected,
            "data.btr: Not a Btrieve File\n"
            "Data File Corruption (Status 2) Detected!\n"
            "Btrieve Error 1: Operation=0, File=" +
                longName + "\n" + five + "\n");
  // SetMessageSink returns the sink it replaced, which here is the standard-error sink.
  EXPECT_EQ(previous.write, StandardErrorSink().write);
}

}  // namespace
