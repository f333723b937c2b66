// The results-log line: its format, and whether it was written, which zorbinel-swarm reports.
#include "driver/run_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(RunReport, AppendsOneDatedLinePerCall) {
  char folder[] = "/tmp/zorbinel-log-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string log = std::string(folder) + "/results.log";
  EXPECT_TRUE(AppendLogLine(log.c_str(), 3632367.5));
  EXPECT_TRUE(AppendLogLine(log.c_str(), 0.0));
  std::regex lines(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d, 3632367\.500 \n)"
                   R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d, 0\.000       \n)");
  std::string text = ReadAll(log);
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
  unlink(log.c_str());
  rmdir(folder);
}

TEST(RunReport, SaysWhenTheLineWasNotWritten) {
  EXPECT_FALSE(AppendLogLine("/nonexistent-folder/results.log", 1.0));
  // The device takes the open but fails the write, which shows when the file is closed.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(AppendLogLine("/dev/full", 1.0));
  }
}

}  // namespace
