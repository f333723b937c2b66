// The table of test types as the run sees it: batch sizes, the open before the run, the
// engine, the set-up's trial iteration, the short names, and which types have an iteration.
#include "driver/test_types.h"

#include <gtest/gtest.h>

namespace {

// Batch size is 50 for types 1, 11 and 12 and 1000 for every other number, including the ones
// outside the table. Types 2 to 9 open before the run. Types 1 to 9 need the engine, and types 1,
// 11 and 12 try an iteration during set-up.
TEST(TestTypes, BatchSizesOpensAndIterationsByType) {
  const struct {
    int testType;
    int batchSize;
    bool opensBeforeRun;
    bool hasIteration;
    bool needsEngine;
    bool triesIterationInSetUp;
    const char* shortName;
  } cases[] = {
      {-1, 1000, false, false, false, false, nullptr},
      {0, 1000, false, false, false, false, nullptr},
      {1, 50, false, true, true, true, "open-close"},
      {2, 1000, true, true, true, false, "step-first"},
      {3, 1000, true, true, true, false, "step-last"},
      {4, 1000, true, true, true, false, "get-first"},
      {5, 1000, true, true, true, false, "btrv-step-first"},
      {6, 1000, true, true, true, false, "entry-step-first"},
      {7, 1000, true, false, true, false, nullptr},
      {8, 1000, true, false, true, false, nullptr},
      {9, 1000, true, false, true, false, nullptr},
      {10, 1000, false, false, false, false, nullptr},
      {11, 50, false, true, false, true, "os-open-close"},
      {12, 50, false, true, false, true, "os-open-read"},
      {13, 1000, false, false, false, false, nullptr},
      {14, 1000, false, false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.testType);
    EXPECT_EQ(BatchSizeOf(c.testType), c.batchSize);
    const TestType* type = FindTestType(c.testType);
    // FindTestType gives null outside 0 to kTestTypeCount - 1. Those cases check only the batch
    // size and skip the rest.
    bool inTable = c.testType >= 0 && c.testType < kTestTypeCount;
    ASSERT_EQ(type != nullptr, inTable);
    if (!inTable) continue;
    EXPECT_EQ(type->number, c.testType);
    EXPECT_EQ(type->opensBeforeRun, c.opensBeforeRun);
    EXPECT_EQ(type->batch != nullptr, c.hasIteration);
    EXPECT_EQ(type->needsEngine, c.needsEngine);
    EXPECT_EQ(type->triesIterationInSetUp, c.triesIterationInSetUp);
    // The entry's name is the same string as TestNames at its number.
    EXPECT_STREQ(TestNames[static_cast<size_t>(c.testType)], type->name);
    if (c.shortName == nullptr) {
      EXPECT_EQ(type->shortName, nullptr);
      continue;
    }
    EXPECT_STREQ(type->shortName, c.shortName);
    // Lookup by short name must give back the same entry.
    EXPECT_EQ(FindTestTypeByShortName(c.shortName), type);
  }
  // Matching is exact: a trailing space or the type's number is not a short name.
  EXPECT_EQ(FindTestTypeByShortName("step-first "), nullptr);
  EXPECT_EQ(FindTestTypeByShortName("2"), nullptr);
}

}  // namespace
