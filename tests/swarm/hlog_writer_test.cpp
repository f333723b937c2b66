/*
 * Tests the writer of HdrHistogram interval logs. Each log has a six-line header, then one line
 * per interval with its start, length, maximum in milliseconds and counts as a base64,
 * zlib-compressed V2 histogram. Lines stay in working files until CommitHlog renames the log into
 * place, with untagged lines ahead of tagged ones. In each failure case shown, nothing is left
 * behind and the writer's error field holds the errno. The helpers take a histogram field apart by
 * hand against the format's byte layout.
 */
#include "swarm/hlog_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "swarm/count_encoding.h"
#include "swarm/hdr_encoding.h"
#include "swarm/latency_histogram.h"
#include "tests/support/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each digit shifts six bits in; whenever eight or more are pending, the top eight leave as a
// byte, so four digits give three bytes. Decoding stops at the first '=' padding.
Bytes FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = (group << 6) | static_cast<uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>((group >> bits) & 0xff));
    }
  }
  return bytes;
}

// Most significant byte first, the order of every header field checked below.
uint64_t BigEndian(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Weights value % 3 + 1, so 800 counts 3 and 801 counts 1; these bytes are what a log line's
// histogram must carry.
Bytes CountsOf(std::initializer_list<uint64_t> values) {
  auto histogram = std::make_unique<LatencyHistogram>();
  ClearLatencies(histogram.get());
  for (uint64_t value : values) RecordLatency(histogram.get(), value, value % 3 + 1);
  Bytes counts;
  EncodeCounts(*histogram, &counts);
  return counts;
}

// The V2 encoding inside a histogram field, checked down to its header's every byte: its counts.
Bytes DecodedCounts(const std::string& field) {
  // An 8-byte frame leads: a cookie, then the compressed length, which must cover everything after
  // those eight bytes.
  Bytes compressed = FromBase64(field);
  EXPECT_GE(compressed.size(), 8u);
  EXPECT_EQ(BigEndian(compressed.data(), 4), kHdrCompressedCookie);
  EXPECT_EQ(BigEndian(compressed.data() + 4, 4), compressed.size() - 8);
  // uncompress reports in size how many bytes it actually produced.
  Bytes plain(1 << 16);
  uLongf size = plain.size();
  EXPECT_EQ(uncompress(plain.data(), &size, compressed.data() + 8, compressed.size() - 8), Z_OK);
  // After the 40-byte header, the payload must be the counts exactly as EncodeCounts wrote them.
  EXPECT_GE(size, 40u);
  const uint8_t* header = plain.data();
  EXPECT_EQ(BigEndian(header, 4), kHdrEncodingCookie);
  EXPECT_EQ(BigEndian(header + 4, 4), size - 40) << "the counts' length";
  EXPECT_EQ(BigEndian(header + 8, 4), 0u) << "normalizing index offset";
  EXPECT_EQ(BigEndian(header + 12, 4), 2u) << "significant digits";
  EXPECT_EQ(BigEndian(header + 16, 8), 1u) << "lowest discernible value";
  EXPECT_EQ(BigEndian(header + 24, 8), (uint64_t{1} << 47) - 1) << "highest trackable value";
  EXPECT_EQ(BigEndian(header + 32, 8), 0x3ff0000000000000u) << "conversion ratio 1.0";
  return Bytes(plain.begin() + 40, plain.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(HlogWriter, HeaderLegendAndUntaggedLinesBeforeTaggedOnesNamedOnlyWhenComplete) {
  ScratchFolder folder;
  std::string path = folder.Path("run.hlog");
  HlogWriter writer;
  ASSERT_TRUE(OpenHlog(&writer, path, "zorbinel-swarm 3.21", 1765543831.25));
  Bytes busy = CountsOf({800, 801, 20000, 250000000});
  Bytes empty;
  Bytes client = CountsOf({5, 7});
  // The tagged line is written first, yet the log places it after both untagged ones.
  ASSERT_TRUE(WriteHlogInterval(&writer, "rank-1", {0.0, 1.0, 7, client.data(), client.size()}));
  ASSERT_TRUE(WriteHlogInterval(&writer, "", {0.0, 1.0, 250000000, busy.data(), busy.size()}));
  ASSERT_TRUE(WriteHlogInterval(&writer, "", {1.0, 0.5, 0, empty.data(), empty.size()}));
  EXPECT_FALSE(FileExists(path)) << "no log under its name before it is complete";
  EXPECT_EQ(ListDirectory(folder.path).size(), 2u) << "its lines and its tagged lines";
  ASSERT_TRUE(CommitHlog(&writer));
  EXPECT_EQ(ListDirectory(folder.path), std::vector<std::string>{"run.hlog"});

  std::vector<std::string> lines = Lines(ReadFile(path));
  ASSERT_EQ(lines.size(), 9u);
  const std::vector<std::string> header = {
      "#[Logged with zorbinel-swarm 3.21]",
      "#[Histogram log format version 1.3]",
      "#[StartTime: 1765543831.250 (seconds since epoch), 2025-12-12T12:50:31Z]",
      "#[BaseTime: 1765543831.250 (seconds since epoch)]",
      "#[Latencies in nanoseconds; Interval_Max in milliseconds]",
      "\"StartTimestamp\",\"Interval_Length\",\"Interval_Max\",\"Interval_Compressed_Histogram\""};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), header);
  // Interval_Max is scaled to milliseconds with three decimals: 250000000 ns reads 250.000, and
  // the client's 7 ns reads 0.000.
  struct Line {
    std::string start;
    Bytes counts;
  } expected[] = {{"0.000,1.000,250.000,", busy},
                  {"1.000,0.500,0.000,", empty},
                  {"Tag=rank-1,0.000,1.000,0.000,", client}};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& line = lines[6 + i];
    const std::string& start = expected[i].start;
    ASSERT_EQ(line.compare(0, start.size(), start), 0) << line;
    EXPECT_EQ(line.compare(start.size(), 8, "HISTFAAA"), 0) << "the cookie's base64: " << line;
    EXPECT_EQ(DecodedCounts(line.substr(start.size())), expected[i].counts) << line;
  }
}

TEST(HlogWriter, AFailedLogLeavesNothingBehind) {
  ScratchFolder folder;
  HlogWriter writer;
  EXPECT_FALSE(OpenHlog(&writer, folder.Path("missing/run.hlog"), "test", 0.0));
  EXPECT_EQ(writer.error, ENOENT);

  // A tag that would break the line: refused, and the log with it.
  Bytes counts = CountsOf({100});
  // The same writer is reused; opening again after a failed open or commit succeeds.
  ASSERT_TRUE(OpenHlog(&writer, folder.Path("tagged.hlog"), "test", 0.0));
  EXPECT_FALSE(WriteHlogInterval(&writer, "rank 1", {0.0, 1.0, 100, counts.data(), counts.size()}));
  EXPECT_EQ(writer.error, EINVAL);
  // After one refused write the commit fails too, so the whole log is lost.
  EXPECT_FALSE(CommitHlog(&writer));

  // A log not wanted after all.
  ASSERT_TRUE(OpenHlog(&writer, folder.Path("dropped.hlog"), "test", 0.0));
  DiscardHlog(&writer);

  // A name that is taken by a folder: the rename fails.
  ASSERT_EQ(mkdir(folder.Path("taken.hlog").c_str(), 0755), 0);
  ASSERT_TRUE(OpenHlog(&writer, folder.Path("taken.hlog"), "test", 0.0));
  ASSERT_TRUE(WriteHlogInterval(&writer, "", {0.0, 1.0, 100, counts.data(), counts.size()}));
  EXPECT_FALSE(CommitHlog(&writer));
  EXPECT_EQ(writer.error, EISDIR);
  // Only the blocking folder is left: the tagged, dropped and taken logs' working files are all
  // gone.
  EXPECT_EQ(ListDirectory(folder.path), std::vector<std::string>{"taken.hlog"});
}

}  // namespace
