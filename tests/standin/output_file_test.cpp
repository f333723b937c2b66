// The tool's output file below its command line: writes that cannot go straight to the disk
// (a buffer, an offset or a length off the alignment) still land where they should, and the
// reserved size holds what was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/mkfile/mkfile_platform.h"
#include "tests/standin/standin_test_support.h"

namespace {

TEST(OutputFileTest, WritesOffTheAlignmentLandInPlace) {
  ScratchFolder dir;
  ASSERT_FALSE(dir.path.empty());
  constexpr size_t kSize = 4 * kOutputAlignment;
  OutputFile file;
  ASSERT_TRUE(CreateOutputFile(dir.path, &file));
  ASSERT_TRUE(ReserveOutputSpace(&file, kSize));

  // One aligned buffer; writes from it at and off the alignment.
  std::vector<unsigned char> storage(kSize + kOutputAlignment);
  auto address = reinterpret_cast<uintptr_t>(storage.data());
  unsigned char* aligned = storage.data() + (kOutputAlignment - address % kOutputAlignment);
  Bytes expected(kSize, 0);
  struct Write {
    size_t from;    // in the buffer
    size_t offset;  // in the file
    size_t count;
  };
  const Write kWrites[] = {
      {0, 0, kOutputAlignment},                     // aligned all through
      {1, kOutputAlignment, kOutputAlignment},      // the buffer off
      {0, 2 * kOutputAlignment + 3, 100},           // the offset and the length off
      {0, 3 * kOutputAlignment, kOutputAlignment},  // aligned again after those
  };
  for (size_t i = 0; i < sizeof kWrites / sizeof kWrites[0]; ++i) {
    const Write& w = kWrites[i];
    for (size_t j = 0; j < w.count; ++j) {
      aligned[w.from + j] = static_cast<unsigned char>('A' + i);
      expected[w.offset + j] = static_cast<unsigned char>('A' + i);
    }
    ASSERT_TRUE(WriteOutputAt(&file, w.offset, aligned + w.from, w.count)) << i;
  }
  ASSERT_TRUE(FlushToDisk(&file));
  std::string target = dir.Path("out.dat");
  ASSERT_EQ(PublishFile(&file, target.c_str(), false), PublishStatus::kPublished);
  EXPECT_EQ(ReadBytes(target), expected);
}

}  // namespace
