// The pieces of the data file format that the engine and zorbinel-mkfile share.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "standin/data_format.h"
#include "standin/mkfile/data_set.h"

namespace {

// The shuffle must be a bijection with an exact inverse, or records would be lost or doubled.
TEST(DataSetTest, ShuffleIsAPermutationWithItsInverse) {
  for (uint64_t records : {1, 2, 3, 4, 5, 255, 256, 1000, 1025, 4099}) {
    SCOPED_TRACE(records);
    // 16-byte records with an 8-byte key at offset 0; PositionOfRank must undo RankAtPosition at
    // every position.
    DataSet set = PrepareDataSet({records, 16, 0, 8, 3});
    std::set<uint64_t> ranks;
    for (uint64_t position = 0; position < records; ++position) {
      uint64_t rank = RankAtPosition(set, position);
      ASSERT_LT(rank, records);
      ranks.insert(rank);
      ASSERT_EQ(PositionOfRank(set, rank), position);
    }
    // As many distinct ranks as records, each below the count, make the mapping a permutation.
    EXPECT_EQ(ranks.size(), records);
    if (records > 1) {
      EXPECT_NE(RankAtPosition(set, 0), 0u) << "lowest key stored first";
    }
  }
}

TEST(DataSetTest, KeysRiseWithRankAndStayDistinct) {
  for (uint32_t keyLength : {1u, 2u, 7u, 8u, 9u, 255u}) {
    SCOPED_TRACE(keyLength);
    // One-byte keys stop at 256 records, the number of distinct byte values.
    uint64_t records = keyLength == 1 ? 256 : 3000;
    DataSet set = PrepareDataSet({records, 300, 0, keyLength, 5});
    unsigned char previous[255];
    unsigned char key[255];
    for (uint64_t rank = 0; rank < records; ++rank) {
      FillKey(set, rank, key);
      if (rank > 0) {
        // Each key must compare strictly greater than the one before, over the key's length.
        ASSERT_LT(memcmp(previous, key, keyLength), 0) << rank;
      }
      memcpy(previous, key, keyLength);
    }
  }
}

TEST(DataSetTest, ShapeChecks) {
  struct Case {
    DataSetShape shape;
    ShapeCheck check;
  };
  // An 8-byte key at offset 1 ends at byte 9, outside an 8-byte record; one-byte keys allow 256
  // records and two-byte keys 65536.
  const Case cases[] = {
      {{1000, 100, 0, 8, 1}, ShapeCheck::kValid},
      {{0, 1, 0, 1, 1}, ShapeCheck::kValid},
      {{10, 65000, 0, 255, 1}, ShapeCheck::kValid},
      {{10, 0, 0, 1, 1}, ShapeCheck::kBadRecordLength},
      {{10, 65001, 0, 8, 1}, ShapeCheck::kBadRecordLength},
      {{10, 100, 0, 0, 1}, ShapeCheck::kBadKeyLength},
      {{10, 300, 0, 256, 1}, ShapeCheck::kBadKeyLength},
      {{10, 7, 0, 8, 1}, ShapeCheck::kKeyOutsideRecord},
      {{10, 8, 1, 8, 1}, ShapeCheck::kKeyOutsideRecord},
      {{256, 8, 0, 1, 1}, ShapeCheck::kValid},
      {{257, 8, 0, 1, 1}, ShapeCheck::kTooManyRecords},
      {{65537, 8, 0, 2, 1}, ShapeCheck::kTooManyRecords},
      {{kMaxRecords + 1, 100, 0, 8, 1}, ShapeCheck::kTooManyRecords},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckShape(c.shape), c.check)
        << c.shape.records << " " << c.shape.recordLength << " " << c.shape.keyLength;
  }
}

}  // namespace
