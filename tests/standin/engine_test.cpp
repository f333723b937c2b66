// The stand-in engine through its entry point, on files made by zorbinel-mkfile and on
// damaged copies of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mkde/entry_point.h"
#include "standin/mkfile/file_writer.h"
#include "standin/standin_engine.h"
#include "tests/standin/standin_test_support.h"

namespace {

// The data length every read offers unless a test passes a smaller one; Read always allocates a
// buffer of this size, whatever it offers.
constexpr uint32_t kOffered = kReadLength;

// A position block that open fills and each later call passes back. It starts zeroed, so a Block
// that was never opened is all zeros.
struct Block {
  unsigned char bytes[kPositionBlockSize] = {};
};

// A failed read that writes back a length of 0 shows here as an empty record, which is what the
// failure tests check.
struct ReadResult {
  uint16_t status;
  Bytes record;  // the bytes the data length says were returned
};

uint16_t Call(uint16_t operation, Block* block, void* data, uint32_t* length, void* key,
              uint8_t keyLength, int8_t keyNumber) {
  // A null Block stays a null pointer, so tests can reach the engine's handling of a missing
  // position block.
  return StandInEngineCall(operation, block != nullptr ? block->bytes : nullptr, data, length, key,
                           keyLength, keyNumber);
}

// Opens the way the benchmark does: the name in a 256-byte key buffer, key length 255.
uint16_t Open(Block* block, const std::string& path, int8_t mode = 0) {
  // Zeroed, so the name is always NUL-terminated; snprintf cuts a path longer than 255 characters
  // rather than overrun the buffer.
  char key[256] = {};
  snprintf(key, sizeof key, "%s", path.c_str());
  uint32_t length = 0;
  // No data buffer is given: open returns no record, only a length written back as 0.
  return Call(kOpOpen, block, nullptr, &length, key, kKeyLength, mode);
}

uint16_t Close(Block* block) {
  uint32_t length = 0;
  return Call(kOpClose, block, nullptr, &length, nullptr, 0, 0);
}

ReadResult Read(uint16_t operation, Block* block, uint32_t offered = kOffered) {
  // The buffer is always kOffered bytes; `offered` only sets what the engine is told, so a test
  // can offer less than the buffer holds.
  std::vector<unsigned char> buffer(kOffered);
  char key[256] = {};
  uint32_t length = offered;
  // The engine writes back how many bytes it returned; slicing by that count gives an empty record
  // whenever it reports 0.
  uint16_t status = Call(operation, block, buffer.data(), &length, key, kKeyLength, 0);
  return {status, Bytes(buffer.begin(), buffer.begin() + length)};
}

// Each test makes its files in its own ScratchFolder, and TearDown resets the engine once the test
// ends.
class StandInEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Reset closes every file in the engine's shared table. Without it, blocks left open by one
    // test would keep slots into the next test, and the table holds 256.
    StandInEngineCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0);
  }

  // Key length comes before key offset here but after it in the shape passed to WriteDataFile; the
  // defaults give 100-byte records keyed by their first 8 bytes.
  std::string Make(const std::string& name, uint64_t records, uint32_t recordLength = 100,
                   uint32_t keyLength = 8, uint32_t keyOffset = 0) {
    std::string path = dir.Path(name);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failed write the path still comes back and the open that follows fails.
    EXPECT_TRUE(WriteDataFile(path.c_str(), {records, recordLength, keyOffset, keyLength, 7}));
    return path;
  }

  ScratchFolder dir;
};

// Physical and key order, against what the tool wrote, for shapes that give one, two and
// three index levels, one-byte keys that use every value, and the largest record.
TEST_F(StandInEngineTest, ReadsTheRecordsThatTheToolWrote) {
  struct Shape {
    const char* arguments;
    uint32_t expectedDepth;
  };
  const Shape shapes[] = {
      {"", 2},
      {"--records 1 --record-length 1 --key-length 1", 1},
      {"--records 256 --record-length 3 --key-length 1 --seed 9", 1},
      {"--records 30000 --record-length 16", 2},
      {"--records 2500 --record-length 300 --key-length 255", 3},
      {"--records 3 --record-length 65000", 1},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.arguments);
    // Every shape reuses one name, hence --force: without it the tool refuses to replace an
    // existing file.
    std::string path = dir.Path("order.dat");
    std::vector<std::string> arguments = {path, "--force"};
    for (const std::string& word : Words(shape.arguments)) arguments.push_back(word);
    ASSERT_EQ(RunMkfile(arguments).exitStatus, 0);
    RawDataFile raw = ReadRawDataFile(ReadBytes(path));
    // The raw reader's record list is checked against the header's count before it serves as the
    // reference.
    ASSERT_EQ(raw.records.size(), raw.recordCount);
    EXPECT_EQ(raw.indexDepth, shape.expectedDepth);
    // GetFirst must return this record and StepFirst the first one stored; with more than one
    // record they must differ, or the test could not tell the two operations apart.
    Bytes lowest = LowestKeyRecord(raw);
    if (raw.recordCount > 1) {
      EXPECT_NE(raw.records.front(), lowest) << "keys are not shuffled";
    }

    Block block;
    ASSERT_EQ(Open(&block, path), 0);
    for (int round = 0; round < 2; ++round) {  // the second round comes from the cache
      EXPECT_EQ(Read(kOpStepFirst, &block).record, raw.records.front());
      EXPECT_EQ(Read(kOpStepLast, &block).record, raw.records.back());
      std::vector<unsigned char> data(kOffered);
      unsigned char key[256];
      // 0xAA past the key shows an overrun; the 256-byte buffer leaves room for that sentinel even
      // after a 255-byte key.
      memset(key, 0xAA, sizeof key);
      uint32_t length = kOffered;
      // Called directly rather than through Read, so the key buffer can be inspected afterwards.
      ASSERT_EQ(Call(kOpGetFirst, &block, data.data(), &length, key, kKeyLength, 0), 0);
      EXPECT_EQ(Bytes(data.begin(), data.begin() + length), lowest);
      EXPECT_EQ(Bytes(key, key + raw.keyLength), KeyOf(raw, lowest));
      EXPECT_EQ(key[raw.keyLength], 0xAA) << "wrote past the key";
    }
    EXPECT_EQ(Close(&block), 0);
  }
}

TEST_F(StandInEngineTest, FindsTheLowestKeyAtAnyOffsetInTheRecord) {
  // The key sits at bytes 30 to 35 of each 40-byte record, so a lookup that compared bytes from
  // offset 0 would pick the wrong record.
  std::string path = Make("offset.dat", 5000, 40, 6, 30);
  RawDataFile raw = ReadRawDataFile(ReadBytes(path));
  Block block;
  ASSERT_EQ(Open(&block, path), 0);
  ReadResult first = Read(kOpGetFirst, &block);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.record, LowestKeyRecord(raw));
}

TEST_F(StandInEngineTest, AnswersEachOperationOnAnEmptyFile) {
  std::string path = Make("empty.dat", 0);
  Block block;
  ASSERT_EQ(Open(&block, path), 0);
  // On a file of no records, each read gives status 9 and reports no bytes.
  for (uint16_t operation : {kOpStepFirst, kOpStepLast, kOpGetFirst}) {
    ReadResult result = Read(operation, &block);
    EXPECT_EQ(result.status, 9) << operation;
    EXPECT_TRUE(result.record.empty());
  }
  EXPECT_EQ(Close(&block), 0);
}

TEST_F(StandInEngineTest, RefusesUnknownOperationsWithoutTouchingAnything) {
  std::string path = Make("ops.dat", 10);
  Block block;
  ASSERT_EQ(Open(&block, path), 0);
  // A copy taken before the calls: an unknown operation must leave every byte of the block as it
  // was.
  Block before = block;
  for (uint16_t operation :
       std::initializer_list<uint16_t>{2, 5, 6, 13, 29, 32, 35, 100, 133, 65535}) {
    unsigned char data[16];
    // One 16-byte buffer serves as both data and key; 0x5C in it shows any write.
    memset(data, 0x5C, sizeof data);
    uint32_t length = sizeof data;
    EXPECT_EQ(Call(static_cast<uint16_t>(operation), &block, data, &length, data, 16, 0), 1);
    // Unlike a refused read, an unknown operation leaves the length as given instead of writing
    // back 0.
    EXPECT_EQ(length, sizeof data);
    EXPECT_EQ(data[0], 0x5C);
    EXPECT_EQ(memcmp(before.bytes, block.bytes, sizeof block.bytes), 0);
  }
  // The block still reads after all the refusals.
  EXPECT_EQ(Read(kOpStepFirst, &block).status, 0);
}

TEST_F(StandInEngineTest, ShortDataBufferGets22AndNothingWritten) {
  std::string path = Make("short.dat", 10, 100);
  Block block;
  ASSERT_EQ(Open(&block, path), 0);
  for (uint16_t operation : {kOpStepFirst, kOpStepLast, kOpGetFirst}) {
    unsigned char data[128];
    memset(data, 0x5C, sizeof data);
    unsigned char key[16];
    memset(key, 0x5C, sizeof key);
    // One byte short of the 100-byte record: status 22, the length written back as 0, and neither
    // data nor key touched.
    uint32_t length = 99;
    EXPECT_EQ(Call(operation, &block, data, &length, key, 16, 0), 22);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data[0], 0x5C);
    EXPECT_EQ(key[0], 0x5C);
    length = 100;  // exactly the record: fits, and not a byte more is written
    EXPECT_EQ(Call(operation, &block, data, &length, key, 16, 0), 0);
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(data[100], 0x5C);
    length = 100;
    // A null data buffer, or no length pointer at all, also gets 22.
    EXPECT_EQ(Call(operation, &block, nullptr, &length, key, 16, 0), 22);
    EXPECT_EQ(Call(operation, &block, data, nullptr, key, 16, 0), 22);
  }
}

TEST_F(StandInEngineTest, GetFirstLeavesTheKeyOnlyWhenItFitsTheKeyLength) {
  std::string path = Make("key.dat", 50, 20, 8);
  Block block;
  ASSERT_EQ(Open(&block, path), 0);
  unsigned char data[20];
  unsigned char key[16];
  memset(key, 0x5C, sizeof key);
  uint32_t length = sizeof data;
  // A key length of 7 is less than the file's 8-byte key: the read still succeeds, but the key
  // buffer keeps all its 0x5C bytes.
  EXPECT_EQ(Call(kOpGetFirst, &block, data, &length, key, 7, 0), 0);
  EXPECT_EQ(Bytes(key, key + 16), Bytes(16, 0x5C));
  length = sizeof data;
  EXPECT_EQ(Call(kOpGetFirst, &block, data, &length, key, 8, 0), 0);
  // With the key at offset 0, the returned key equals the record's first 8 bytes, and the byte
  // after it in the key buffer stays untouched.
  EXPECT_EQ(Bytes(key, key + 8), Bytes(data, data + 8));
  EXPECT_EQ(key[8], 0x5C);
  length = sizeof data;
  // A null key buffer is accepted; only the record comes back.
  EXPECT_EQ(Call(kOpGetFirst, &block, data, &length, nullptr, 8, 0), 0);
  length = sizeof data;
  EXPECT_EQ(Call(kOpGetFirst, &block, data, &length, key, 8, 1), 6) << "the file has key 0 only";
  EXPECT_EQ(length, 0u);
}

TEST_F(StandInEngineTest, PositionBlockThatIsNotAnOpenFileGets3) {
  std::string path = Make("blocks.dat", 10);
  Block zeros;
  Block garbage;
  // A pattern that changes from byte to byte, standing for a block the engine never filled.
  for (size_t i = 0; i < sizeof garbage.bytes; ++i)
    garbage.bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  // A block whose file was opened and then closed.
  Block closed;
  ASSERT_EQ(Open(&closed, path), 0);
  ASSERT_EQ(Close(&closed), 0);
  Block open;
  ASSERT_EQ(Open(&open, path), 0);
  // Copies of a live block with one bit flipped in byte 4 or in byte 8, which the test names slot
  // and generation; each must be refused and not read as another file.
  Block otherSlot = open;
  otherSlot.bytes[4] ^= 1;
  Block otherGeneration = open;
  otherGeneration.bytes[8] ^= 1;
  for (Block* block : {&zeros, &garbage, &closed, &otherSlot, &otherGeneration}) {
    for (uint16_t operation : {kOpStepFirst, kOpStepLast, kOpGetFirst}) {
      ReadResult result = Read(operation, block);
      EXPECT_EQ(result.status, 3);
      EXPECT_TRUE(result.record.empty());
    }
    // Close refuses each bad block with the same 3.
    EXPECT_EQ(Close(block), 3);
  }
  uint32_t length = kOffered;
  unsigned char data[100];
  // A null block gets 3 too.
  EXPECT_EQ(Call(kOpStepFirst, nullptr, data, &length, nullptr, 0, 0), 3);
  // The real block, whose bytes two of the bad copies shared, still reads.
  EXPECT_EQ(Read(kOpStepFirst, &open).status, 0) << "a bad block must not harm an open file";
}

TEST_F(StandInEngineTest, ResetClosesEveryFileAndLaterOpensWork) {
  std::string path = Make("reset.dat", 10);
  Block first;
  Block second;
  ASSERT_EQ(Open(&first, path), 0);
  ASSERT_EQ(Open(&second, path), 0);
  // Reset itself answers 0 and takes no block.
  EXPECT_EQ(StandInEngineCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(Read(kOpStepFirst, &first).status, 3);
  EXPECT_EQ(Read(kOpGetFirst, &second).status, 3);
  EXPECT_EQ(Close(&first), 3);
  Block again;
  // The new open may take the slot that `first` held; the old block must still be refused.
  ASSERT_EQ(Open(&again, path), 0);
  EXPECT_EQ(Read(kOpStepFirst, &again).status, 0);
  EXPECT_EQ(Read(kOpStepFirst, &first).status, 3) << "a reused slot must not revive an old block";
}

TEST_F(StandInEngineTest, OpenAndCloseWriteBackALengthOfZero) {
  std::string path = Make("length.dat", 10);
  Block block;
  char key[256] = {};
  snprintf(key, sizeof key, "%s", path.c_str());
  // Any nonzero marker works here: open and close must each overwrite it with 0.
  uint32_t length = 1234;
  ASSERT_EQ(Call(kOpOpen, &block, nullptr, &length, key, kKeyLength, 0), 0);
  EXPECT_EQ(length, 0u);
  length = 1234;
  ASSERT_EQ(Call(kOpClose, &block, nullptr, &length, key, kKeyLength, 0), 0);
  EXPECT_EQ(length, 0u);
  length = 1234;
  // Open accepts a null length pointer.
  ASSERT_EQ(Call(kOpOpen, &block, nullptr, nullptr, key, kKeyLength, 0), 0) << "no length at all";
}

TEST_F(StandInEngineTest, OpenFailures) {
  std::string good = Make("good.dat", 10);
  Bytes header = ReadBytes(good);
  // Keeps the file's first 100 bytes only, so the header is cut short.
  header.resize(100);
  std::string truncatedHeader = dir.Path("cut.dat");
  WriteBytes(truncatedHeader, header);
  std::string text = dir.Path("text.dat");
  // Two pages of 'x': readable, but with no format marker.
  WriteBytes(text, Bytes(8192, 'x'));
  std::string tiny = dir.Path("tiny.dat");
  WriteBytes(tiny, Bytes{'Z', 'O', 'R', 'B'});
  std::string magicOnly = dir.Path("magic.dat");
  // The marker followed by a version field of 1 and nothing more: too short to hold a header.
  WriteBytes(magicOnly, Bytes{'Z', 'O', 'R', 'B', 'I', 'S', 'A', 'M', 1, 0});
  std::string zeroLength = dir.Path("zero.dat");
  WriteBytes(zeroLength, Bytes{});
  Bytes newer = ReadBytes(good);
  // The two-byte version field at offset 8 is set to 3 and page 0 resealed, so only the version
  // rejects the file, with 30 rather than 2.
  PutLittleEndian(&newer, 8, 2, 3);
  Reseal(&newer, 4096, 0);
  std::string newerVersion = dir.Path("newer.dat");
  WriteBytes(newerVersion, newer);
  // The system cannot follow the name, although no file is damaged.
  std::string loop = dir.Path("loop.dat");
  // The link names itself, so following it never ends.
  ASSERT_EQ(symlink("loop.dat", loop.c_str()), 0);
  std::string pipe = dir.Path("pipe.dat");  // has no size to ask for, and must not block
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  struct Case {
    std::string path;
    int8_t mode;
    uint16_t status;
  };
  // Each path, the mode passed as key number, and the status open must give. A missing file, a
  // missing folder and a path through a regular file all get 12; of the modes tried, only -2
  // opens.
  const Case cases[] = {
      {dir.Path("missing.dat"), 0, 12},
      {dir.Path("no/such/folder.dat"), 0, 12},
      {good + "/inside", 0, 12},
      {dir.path, 0, 35},
      {zeroLength, 0, 30},
      {tiny, 0, 30},
      {magicOnly, 0, 30},
      {text, 0, 30},
      {truncatedHeader, 0, 30},
      {newerVersion, 0, 30},
      {loop, 0, 1000},
      {pipe, 0, 30},
      {good, -1, 6},
      {good, -4, 6},
      {good, 1, 6},
      {good, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
    Block block;
    EXPECT_EQ(Open(&block, c.path, c.mode), c.status);
    if (c.status != 0) {
      // After a failed open the block is not an open file: reads give 3.
      EXPECT_EQ(Read(kOpStepFirst, &block).status, 3);
    }
  }
}

// Files in /sys say they hold a page and hold a line of text: that is no data file, not a
// damaged one.
TEST_F(StandInEngineTest, AFileHoldingLessThanItsSizeSaysIsJudgedByWhatItHolds) {
  const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                              "/sys/kernel/profiling"};
  for (const char* path : candidates) {
    struct stat status {};
    // Skips paths that are absent, report no size or cannot be read; only the first usable one is
    // tried.
    if (stat(path, &status) != 0 || status.st_size <= 0 || access(path, R_OK) != 0) continue;
    Block block;
    EXPECT_EQ(Open(&block, path), 30) << path;
    return;
  }
  GTEST_SKIP() << "no /sys file to try";
}

TEST_F(StandInEngineTest, OpenTakesTheNameUpToItsNulOrTheKeyLength) {
  std::string path = Make("name.dat", 10);
  Block block;
  uint32_t length = 0;
  // The key length ends the name here, so the trailing XYZ is never part of it.
  std::string padded = path + "XYZ";  // the name fills the key length exactly, no NUL
  EXPECT_EQ(
      Call(kOpOpen, &block, nullptr, &length, padded.data(), static_cast<uint8_t>(path.size()), 0),
      0);
  char empty[4] = {};
  // An empty name, a key length of 0 and a null key buffer each give 11.
  EXPECT_EQ(Call(kOpOpen, &block, nullptr, &length, empty, 4, 0), 11);
  EXPECT_EQ(Call(kOpOpen, &block, nullptr, &length, padded.data(), 0, 0), 11);
  EXPECT_EQ(Call(kOpOpen, &block, nullptr, &length, nullptr, kKeyLength, 0), 11);
  // A null block gets 3 even with a good name.
  EXPECT_EQ(
      Call(kOpOpen, nullptr, nullptr, &length, padded.data(), static_cast<uint8_t>(path.size()), 0),
      3);
}

TEST_F(StandInEngineTest, PermissionDeniedGets94) {
  std::string path = Make("locked.dat", 10);
  // chmod 0 bars reading for every user except root, which is why root takes the other path.
  chmod(path.c_str(), 0);
  if (geteuid() != 0) {
    Block block;
    EXPECT_EQ(Open(&block, path), 94);
    return;
  }
  // Permissions do not bind root: a child that gives up root tries instead.
  chmod(dir.path.c_str(), 0755);
  pid_t pid = fork();
  if (pid == 0) {
    // Exit status 200 marks a child that could not give up root, so such a failure cannot pass for
    // 94.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(200);
    Block block;
    // The open's status becomes the child's exit status; 94 fits in the eight bits that waitpid
    // reports.
    _exit(Open(&block, path));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 94);
}

TEST_F(StandInEngineTest, OpenFileTableIsBoundedAndResetEmptiesIt) {
  std::string path = Make("many.dat", 10);
  std::vector<Block> blocks(256);
  // 256 opens of one file all succeed; the 257th gets 86.
  for (Block& block : blocks) ASSERT_EQ(Open(&block, path), 0);
  Block oneMore;
  EXPECT_EQ(Open(&oneMore, path), 86);
  // Closing any one block frees a slot for the next open.
  ASSERT_EQ(Close(&blocks[17]), 0);
  EXPECT_EQ(Open(&oneMore, path), 0);
  EXPECT_EQ(StandInEngineCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
  // After reset all 256 slots are free again, although the old blocks were never closed.
  for (Block& block : blocks) ASSERT_EQ(Open(&block, path), 0);
}

// A damaged header: the checksum, and fields that pass the checksum but not the bounds.
TEST_F(StandInEngineTest, CorruptHeaderGets2) {
  // 1000 records of 100 bytes make the 32-page file that the damages below are set against.
  std::string good = Make("header.dat", 1000);
  struct Damage {
    const char* what;
    size_t offset;
    uint64_t value;
    int width;
    bool reseal;  // false: the checksum is left as it was
  };
  // At 40 records to a page, 40 * 31 + 1 is one more than 31 pages can hold. A count of 31 pages
  // disagrees with the 32 the file size gives. Data page 32 is one past the last page, page 31,
  // since pages count from 0. A key at offset 95 runs to byte 103 of a 100-byte record.
  const Damage damages[] = {
      {"checksum", 72, 0xFF, 1, false},
      {"page size not a power of two", 12, 5000, 4, true},
      {"page size too small", 12, 256, 4, true},
      {"record length 0", 16, 0, 4, true},
      {"record longer than a page", 16, 4096, 4, true},
      {"key past the record", 20, 95, 4, true},
      {"key length 0", 24, 0, 4, true},
      {"index depth 0", 28, 0, 4, true},
      {"more records than pages hold", 32, 40 * 31 + 1, 8, true},
      {"page count against file size", 40, 31, 8, true},
      {"first data page out of range", 48, 32, 8, true},
      {"last data page 0", 56, 0, 8, true},
      {"index root out of range", 64, 1000, 8, true},
      {"no records but an index", 32, 0, 8, true},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Bytes file = ReadBytes(good);
    PutLittleEndian(&file, damage.offset, damage.width, damage.value);
    // Resealing recomputes page 0's checksum, so the damaged field reaches the bounds checks
    // instead of failing the checksum first.
    if (damage.reseal) Reseal(&file, 4096, 0);
    std::string path = dir.Path("damaged.dat");
    WriteBytes(path, file);
    Block block;
    EXPECT_EQ(Open(&block, path), 2);
  }
  // Cutting or growing the file by one byte or by a whole page breaks the match between page count
  // and file size.
  for (long change : {-4096L, -1L, 1L, 4096L}) {  // the file cut short, or grown
    SCOPED_TRACE(change);
    Bytes file = ReadBytes(good);
    file.resize(static_cast<size_t>(static_cast<long>(file.size()) + change));
    std::string path = dir.Path("resized.dat");
    WriteBytes(path, file);
    Block block;
    EXPECT_EQ(Open(&block, path), 2);
  }
}

// The header's checksum covers every byte Open uses, in the current version (the fields and
// the checksum after them) and in version 1 (the whole header page): any flipped byte there
// gives 2 (damaged) or 30 (not a data file, when the magic is hit), never a wrong answer.
// Bytes that no checksum covers are not read at all.
TEST_F(StandInEngineTest, DamagedHeaderBytesGet2Or30InEveryVersion) {
  std::string good = Make("versions.dat", 1000);
  Bytes current = ReadBytes(good);
  Bytes old = current;
  // MakeVersion1 rewrites the copy's header in the older format.
  MakeVersion1(&old);
  struct Version {
    const char* name;
    const Bytes* bytes;
    std::vector<size_t> covered;
    std::vector<size_t> unread;
  };
  std::vector<size_t> fields;
  // Offsets 0 to 75 hold the current header's fields and the checksum that ends them.
  for (size_t offset = 0; offset < 76; ++offset) fields.push_back(offset);
  // Version 1's checksum covers the whole 4096-byte page, so its list adds a sample of later
  // offsets, up to the page's last byte.
  std::vector<size_t> wholePage = fields;
  for (size_t offset : {76u, 100u, 2048u, 4091u, 4092u, 4093u, 4094u, 4095u}) {
    wholePage.push_back(offset);
  }
  const Version versions[] = {
      {"current", &current, fields, {76, 100, 2048, 4092, 4095}},
      {"version 1", &old, wholePage, {}},
  };
  std::string path = dir.Path("damaged.dat");
  for (const Version& version : versions) {
    SCOPED_TRACE(version.name);
    WriteBytes(path, *version.bytes);
    Block block;
    ASSERT_EQ(Open(&block, path), 0);
    ReadResult sound = Read(kOpGetFirst, &block);
    ASSERT_EQ(sound.status, 0);
    ASSERT_EQ(Close(&block), 0);
    // Lowest bit, highest bit, and every bit.
    const unsigned char masks[] = {0x01, 0x80, 0xFF};
    for (size_t offset : version.covered) {
      for (unsigned char mask : masks) {
        Bytes file = *version.bytes;
        file[offset] = static_cast<unsigned char>(file[offset] ^ mask);
        WriteBytes(path, file);
        uint16_t status = Open(&block, path);
        EXPECT_TRUE(status == 2 || status == 30)
            << "byte " << offset << " ^= " << int{mask} << ": " << status;
        // An open that wrongly succeeds is closed, so it does not hold one of the table's 256
        // slots through the rest of this loop.
        if (status == 0) Close(&block);
      }
    }
    for (size_t offset : version.unread) {
      Bytes file = *version.bytes;
      // Every bit of an unread byte is inverted; open must still succeed and GetFirst must return
      // the unharmed record.
      file[offset] = static_cast<unsigned char>(~file[offset]);
      WriteBytes(path, file);
      ASSERT_EQ(Open(&block, path), 0) << "byte " << offset;
      EXPECT_EQ(Read(kOpGetFirst, &block).record, sound.record);
      ASSERT_EQ(Close(&block), 0);
    }
  }
}

// Files of format version 1 read as before, with header pages larger than Open's first read
// too, and give the same records as the current version's.
TEST_F(StandInEngineTest, ReadsVersion1Files) {
  for (const char* arguments : {"--records 300", "--records 3 --record-length 65000",
                                "--records 50 --record-length 1 --key-length 1"}) {
    SCOPED_TRACE(arguments);
    std::string current = dir.Path("current.dat");
    std::vector<std::string> words = {current, "--force"};
    for (const std::string& word : Words(arguments)) words.push_back(word);
    ASSERT_EQ(RunMkfile(words).exitStatus, 0);
    Bytes old = ReadBytes(current);
    // The tool writes version 2; converting its output gives a version 1 file with the same
    // records to compare against.
    ASSERT_EQ(LittleEndian(old, 8, 2), 2u) << "zorbinel-mkfile writes version 2";
    MakeVersion1(&old);
    std::string oldPath = dir.Path("old.dat");
    WriteBytes(oldPath, old);
    // answers[0] holds the current file's results and answers[1] the version 1 copy's, in the same
    // order of operations.
    std::vector<ReadResult> answers[2];
    const std::string paths[2] = {current, oldPath};
    for (int i = 0; i < 2; ++i) {
      Block block;
      ASSERT_EQ(Open(&block, paths[i]), 0);
      for (uint16_t operation : {kOpStepFirst, kOpStepLast, kOpGetFirst}) {
        answers[i].push_back(Read(operation, &block));
        EXPECT_EQ(answers[i].back().status, 0);
      }
      ASSERT_EQ(Close(&block), 0);
    }
    for (size_t k = 0; k < answers[0].size(); ++k) {
      EXPECT_EQ(answers[0][k].record, answers[1][k].record);
    }
  }
}

// Open reads the header only, so a damaged page shows at the first read that needs it, and
// again at every later one: a page that fails its checks is never kept.
TEST_F(StandInEngineTest, CorruptPagesGet2WhenRead) {
  std::string good = Make("pages.dat", 2000, 100, 8);
  RawDataFile raw = ReadRawDataFile(ReadBytes(good));
  ASSERT_EQ(raw.indexDepth, 2u);
  // The root's first entry starts 24 bytes into its page, and with 8-byte keys its page number
  // follows the key, 32 bytes in.
  uint64_t leaf = LittleEndian(ReadBytes(good), raw.indexRoot * 4096 + 24 + 8, 8);
  uint64_t leafSlot = leaf * 4096 + 24;  // the leaf's first entry: key, page, slot
  struct Damage {
    const char* what;
    size_t offset;
    uint64_t value;
    int width;
    uint16_t failing;  // the operation that finds it
    bool reseal;       // false: the byte is flipped and the checksum left alone
  };
  // A page of 100-byte records holds 40, so slot 40 is past the last one and a count of 41
  // overfills it; pageCount is one past the last page. In a leaf entry with 8-byte keys, the key
  // takes bytes 0 to 7, the page 8 to 15, and the slot starts at 16.
  const Damage damages[] = {
      {"first data page checksum", 4096 + 500, 0, 1, kOpStepFirst, false},
      {"last data page checksum", raw.lastDataPage * 4096 + 200, 0, 1, kOpStepLast, false},
      {"root checksum", raw.indexRoot * 4096 + 30, 0, 1, kOpGetFirst, false},
      {"leaf checksum", leaf * 4096 + 100, 0, 1, kOpGetFirst, false},
      {"data page type", 4096, 2, 2, kOpStepFirst, true},
      {"data page number", 4096 + 8, 2, 8, kOpStepFirst, true},
      {"data page empty", 4096 + 4, 0, 4, kOpStepFirst, true},
      {"data page over full", raw.lastDataPage * 4096 + 4, 41, 4, kOpStepLast, true},
      {"root level", raw.indexRoot * 4096 + 2, 0, 2, kOpGetFirst, true},
      {"root type", raw.indexRoot * 4096, 1, 2, kOpGetFirst, true},
      {"leaf points at an index page", leafSlot + 8, raw.indexRoot, 8, kOpGetFirst, true},
      {"leaf points past the file", leafSlot + 8, raw.pageCount, 8, kOpGetFirst, true},
      {"leaf slot past the page's records", leafSlot + 16, 40, 4, kOpGetFirst, true},
      {"leaf key differs from the record's", leafSlot, 0xFF, 1, kOpGetFirst, true},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Bytes file = ReadBytes(good);
    if (damage.reseal) {
      PutLittleEndian(&file, damage.offset, damage.width, damage.value);
      // Only the damaged page is resealed, found by dividing the offset by the 4096-byte page
      // size.
      Reseal(&file, 4096, damage.offset / 4096);
    } else {
      // at() checks that the offset lies inside the file.
      file.at(damage.offset) ^= 0xFF;
    }
    std::string path = dir.Path("damaged.dat");
    WriteBytes(path, file);
    Block block;
    // Open reads only the header, so each damaged file still opens.
    ASSERT_EQ(Open(&block, path), 0);
    for (int time = 0; time < 2; ++time) {
      ReadResult result = Read(damage.failing, &block);
      EXPECT_EQ(result.status, 2);
      EXPECT_TRUE(result.record.empty());
    }
    ASSERT_EQ(Close(&block), 0);
  }
}

TEST_F(StandInEngineTest, ReadsComeFromCachedPagesNotTheFile) {
  std::string path = Make("cached.dat", 2000);
  Block block;
  ASSERT_EQ(Open(&block, path), 0);
  // These three reads bring every page they need into the block's cache.
  ReadResult first = Read(kOpStepFirst, &block);
  ReadResult last = Read(kOpStepLast, &block);
  ReadResult lowest = Read(kOpGetFirst, &block);
  // Another writer spoils the whole file after the first reads; the cached pages still answer.
  Bytes file = ReadBytes(path);
  // Same size, all zeros: the header and every page are gone from the file itself.
  WriteBytes(path, Bytes(file.size(), 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Read(kOpStepFirst, &block).record, first.record);
    EXPECT_EQ(Read(kOpStepLast, &block).record, last.record);
    EXPECT_EQ(Read(kOpGetFirst, &block).record, lowest.record);
  }
  Block fresh;
  // A new open reads the zeroed header and gets 30, showing that the file really changed.
  EXPECT_EQ(Open(&fresh, path), 30);
}

TEST_F(StandInEngineTest, LeavesTheFileUnchangedAndSharesItWithOtherProcesses) {
  std::string path = Make("shared.dat", 3000);
  Bytes before = ReadBytes(path);
  struct stat statusBefore {};
  stat(path.c_str(), &statusBefore);
  std::vector<pid_t> children;
  // Three children each open, read three ways and close, 200 times over, while the parent keeps
  // one block open and reads from it.
  for (int child = 0; child < 3; ++child) {
    pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      for (int round = 0; round < 200; ++round) {
        Block block;
        failures += Open(&block, path) != 0;
        for (uint16_t operation : {kOpStepFirst, kOpStepLast, kOpGetFirst}) {
          failures += Read(operation, &block).status != 0;
        }
        failures += Close(&block) != 0;
      }
      // A child reports only through its exit status; _exit leaves without running the exit
      // handlers or flushing the output buffers it copied from the parent.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  Block mine;
  ASSERT_EQ(Open(&mine, path), 0);
  for (int round = 0; round < 200; ++round) ASSERT_EQ(Read(kOpGetFirst, &mine).status, 0);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Closes the parent's open file before the comparison, so any write made at close would show.
  StandInEngineCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0);
  struct stat statusAfter {};
  stat(path.c_str(), &statusAfter);
  EXPECT_EQ(ReadBytes(path), before);
  // The modification time, down to the nanosecond, shows that no write happened, not even one of
  // identical bytes.
  EXPECT_EQ(statusAfter.st_mtim.tv_sec, statusBefore.st_mtim.tv_sec);
  EXPECT_EQ(statusAfter.st_mtim.tv_nsec, statusBefore.st_mtim.tv_nsec);
}

}  // namespace
