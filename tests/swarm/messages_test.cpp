// The bytes that rank 0 and the other ranks exchange: every message comes back as it was sent,
// and a short or damaged message is refused instead of read past its end.
#include "swarm/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "swarm/wire.h"

namespace {

TEST(Wire, IntegersAndTextsComeBackWhole) {
  WireWriter writer;
  const int64_t values[] = {0, 1, -1, INT64_MIN, INT64_MAX, 0x0102030405060708};
  for (int64_t value : values) PutInt(&writer, value);
  PutText(&writer, std::string("h\0st", 4));
  PutText(&writer, "");
  // Little-endian whatever the host: the first integer after 0, 1 and -1 is INT64_MIN.
  EXPECT_EQ(static_cast<unsigned char>(writer.bytes[3 * 8 + 7]), 0x80);
  WireReader reader = ReaderOf(writer.bytes);
  for (int64_t value : values) EXPECT_EQ(TakeInt(&reader), value);
  EXPECT_EQ(TakeText(&reader), std::string("h\0st", 4));
  EXPECT_EQ(TakeText(&reader), "");
  EXPECT_TRUE(ReadWhole(reader));
}

TEST(Wire, ReadsPastTheEndFailAndStayFailed) {
  WireWriter writer;
  PutText(&writer, "sample.dat");
  for (size_t cut = 0; cut < writer.bytes.size(); ++cut) {
    std::vector<char> shorter(writer.bytes.begin(), writer.bytes.begin() + static_cast<long>(cut));
    WireReader reader = ReaderOf(shorter);
    EXPECT_EQ(TakeText(&reader), "") << cut;
    EXPECT_TRUE(reader.failed) << cut;
    EXPECT_EQ(TakeInt(&reader), 0) << cut;
    EXPECT_FALSE(ReadWhole(reader)) << cut;
  }
  // A length larger than what follows, or negative, is refused as well.
  for (int64_t length : {int64_t{100}, int64_t{-1}}) {
    WireWriter lying;
    PutInt(&lying, length);
    PutInt(&lying, 0);
    WireReader reader = ReaderOf(lying.bytes);
    EXPECT_EQ(TakeText(&reader), "");
    EXPECT_TRUE(reader.failed);
  }
}

TEST(Messages, EachKindComesBackAsSent) {
  Command command;
  command.kind = kCommandRun;
  command.clients = 4;
  command.startNs = -123456789;  // another host's clock may lie far from this one's
  command.deadlineNs = 987654321012;
  command.intervalNs = 500000000;
  command.warmupStartNs = -223456789;
  command.basis = 2;
  Command commandBack;
  ASSERT_TRUE(Decode(Encode(command), &commandBack));
  EXPECT_EQ(commandBack.kind, kCommandRun);
  EXPECT_EQ(commandBack.startNs, command.startNs);
  EXPECT_EQ(commandBack.deadlineNs, command.deadlineNs);
  EXPECT_EQ(commandBack.intervalNs, command.intervalNs);
  EXPECT_EQ(commandBack.warmupStartNs, command.warmupStartNs);
  EXPECT_EQ(commandBack.basis, 2);

  SetUpReport report;
  report.failed = 1;
  report.messages = "Unable to Open File - Status 12\n";
  report.dataFile = "/srv/share/sample.dat";
  report.directory = 1;
  report.facts = {"Some CPU @ 2.0GHz", 64, "Linux 6.1.0 #1 SMP"};
  SetUpReport reportBack;
  ASSERT_TRUE(Decode(Encode(report), &reportBack));
  EXPECT_EQ(reportBack.messages, report.messages);
  EXPECT_EQ(reportBack.dataFile, report.dataFile);
  EXPECT_EQ(reportBack.directory, 1);
  EXPECT_EQ(reportBack.facts.cpuModel, report.facts.cpuModel);
  EXPECT_EQ(reportBack.facts.cores, 64);
  EXPECT_EQ(reportBack.facts.kernel, report.facts.kernel);

  ProgressNote note{7, 123456.75, 1};
  ProgressNote noteBack;
  ASSERT_TRUE(Decode(Encode(note), &noteBack));
  EXPECT_EQ(noteBack.second, 7);
  EXPECT_EQ(noteBack.rate, 123456.75);
  EXPECT_EQ(noteBack.active, 1);
}

TEST(Messages, FiguresCarryTheWholeHistogramInFewBytes) {
  auto figures = std::make_unique<ClientFiguresNote>();
  ClearLatencies(&figures->latencies);
  figures->iterations = 3000;
  figures->startNs = 12;
  figures->endNs = 999999000;
  RecordLatency(&figures->latencies, 0, 1000);
  RecordLatency(&figures->latencies, 812, 1999);
  RecordLatency(&figures->latencies, UINT64_MAX, 1);
  figures->timeline = {1, 0, 255, 7};
  ClearLatencies(&figures->lags);
  RecordLatency(&figures->lags, 40000, 2999);
  figures->late = 3;
  figures->turns = 3001;
  figures->skipped = 1;
  figures->lagSumNs = 119960000;
  figures->lagMaxNs = 40000;
  std::vector<char> bytes = Encode(*figures);
  EXPECT_LT(bytes.size(), 300u);  // the buckets that are not empty, not all of them
  auto back = std::make_unique<ClientFiguresNote>();
  ASSERT_TRUE(Decode(bytes, back.get()));
  EXPECT_EQ(back->iterations, 3000);
  EXPECT_EQ(back->endNs, 999999000);
  EXPECT_EQ(back->latencies.max, UINT64_MAX);
  EXPECT_EQ(back->timeline, figures->timeline);
  EXPECT_EQ(memcmp(back->latencies.counts.data(), figures->latencies.counts.data(),
                   sizeof figures->latencies.counts),
            0);
  EXPECT_EQ(
      memcmp(back->lags.counts.data(), figures->lags.counts.data(), sizeof figures->lags.counts),
      0);
  EXPECT_EQ((std::vector<int64_t>{back->late, back->turns, back->skipped, back->lagSumNs,
                                  back->lagMaxNs}),
            (std::vector<int64_t>{3, 3001, 1, 119960000, 40000}));
}

TEST(Messages, DamagedMessagesAreRefused) {
  auto figures = std::make_unique<ClientFiguresNote>();
  ClearLatencies(&figures->latencies);
  ClearLatencies(&figures->lags);
  RecordLatency(&figures->latencies, 812, 5);
  std::vector<char> bytes = Encode(*figures);
  auto back = std::make_unique<ClientFiguresNote>();
  // Short by a byte, with a byte too many, and with a bucket number out of range.
  std::vector<char> shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(Decode(shorter, back.get()));
  std::vector<char> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(Decode(longer, back.get()));
  std::vector<char> outside = bytes;
  // After stopped, iterations, start, end, late, turns, skipped, the lag's sum and maximum, the
  // histogram's max and the count.
  const size_t bucketAt = size_t{11} * 8;
  outside[bucketAt + 7] = 0x7f;
  EXPECT_FALSE(Decode(outside, back.get()));
  // A message of another kind is not taken for this one.
  Command command;
  EXPECT_FALSE(Decode(Encode(ProgressNote{}), &command));
}

}  // namespace
