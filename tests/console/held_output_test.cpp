// Standard output held against the stop signals (console/console_output.h), with real signals
// in a probe process whose standard output is a pipe, so buffered as a file would be: what was
// printed reaches the reader however the process ends, and it ends by the signal it got.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/process_runner.h"

namespace {

struct Case {
  std::string scenario;
  std::string out;
  std::string err;
  std::string end;
};

TEST(HeldOutput, WhatWasPrintedOutlivesTheSignal) {
  const Case kCases[] = {
      {"while-held", "held line\n", "after the signal\n", "signal " + std::to_string(SIGTERM)},
      {"after-hand-on", "handed on\n", "", "signal " + std::to_string(SIGINT)},
      {"held-to-the-end", "held to the end\n", "", "signal " + std::to_string(SIGHUP)},
      {"ignored", "held\nstill running\n", "", "exit 0"},
      {"trace", "Op: 0 held\nStatus: 0\n", "still held\n", "signal " + std::to_string(SIGTERM)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scenario);
    ProcessResult run = RunProcess(MakeCommand({ZORBINEL_HELD_OUTPUT_PROBE, c.scenario}, 60));
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(DescribeEnd(run), c.end);
  }
}

}  // namespace
