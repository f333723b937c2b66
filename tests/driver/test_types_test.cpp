// The table of test types as the run sees it: batch sizes, the open before the run, and which
// types have an iteration.
#include "driver/test_types.h"

#include <gtest/gtest.h>

#include "driver/timed_run.h"

namespace {

TEST(TestTypes, BatchSizesOpensAndIterationsByType) {
  const struct {
    int testType;
    int batchSize;
    bool opensBeforeRun;
    bool hasIteration;
  } cases[] = {
      {-1, 1000, false, false}, {0, 1000, false, false}, {1, 50, false, true},
      {2, 1000, true, true},    {3, 1000, true, true},   {4, 1000, true, true},
      {5, 1000, true, true},    {6, 1000, true, true},   {7, 1000, true, false},
      {8, 1000, true, false},   {9, 1000, true, false},  {10, 1000, false, false},
      {11, 50, false, true},    {12, 50, false, true},   {13, 1000, false, false},
      {14, 1000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.testType);
    EXPECT_EQ(BatchSizeOf(c.testType), c.batchSize);
    const TestType* type = FindTestType(c.testType);
    bool inTable = c.testType >= 0 && c.testType < kTestTypeCount;
    ASSERT_EQ(type != nullptr, inTable);
    if (!inTable) continue;
    EXPECT_EQ(type->number, c.testType);
    EXPECT_EQ(type->opensBeforeRun, c.opensBeforeRun);
    EXPECT_EQ(type->batch != nullptr, c.hasIteration);
    EXPECT_STREQ(TestNames[static_cast<size_t>(c.testType)], type->name);
  }
}

}  // namespace
