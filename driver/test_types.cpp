#include "driver/test_types.h"

#include <cstddef>

#include "driver/batches.h"

namespace {

// The operating-system tests and Open/Close cost far more per iteration.
constexpr int kSmallBatch = 50;
constexpr int kLargeBatch = 1000;

// Types 7 to 9 open the file and then stop as invalid at their first iteration; type 10 does
// not open it.
constexpr TestType kTestTypes[kTestTypeCount] = {
    {0, "Undefined", kLargeBatch, false, false, nullptr},
    {1, "MKDE File Open/Close", kSmallBatch, false, true, OpenCloseBatch},
    {2, "MKDE File StepFirst", kLargeBatch, true, true, StepFirstBatch},
    {3, "MKDE File StepLast", kLargeBatch, true, true, StepLastBatch},
    {4, "MKDE File GetFirst", kLargeBatch, true, true, GetFirstBatch},
    {5, "MKDE StepFirst without Kalvenor Wrapper", kLargeBatch, true, false, BtrvStepFirstBatch},
    {6, "MKDE StepFirst without BTRV Wrapper", kLargeBatch, true, false, EntryStepFirstBatch},
    {7, "MKDE File Test 7", kLargeBatch, true, false, nullptr},
    {8, "MKDE File Test 8", kLargeBatch, true, false, nullptr},
    {9, "MKDE File Test 9", kLargeBatch, true, false, nullptr},
    {10, "MKDE File Test 10", kLargeBatch, false, false, nullptr},
    {11, "OS File Open/Close", kSmallBatch, false, true, OsOpenCloseBatch},
    {12, "OS File Open/Read512B/Read16KB/Close", kSmallBatch, false, true, OsOpenReadBatch},
    {13, "", kLargeBatch, false, false, nullptr},
};

constexpr bool RowsAreInOrder() {
  for (int i = 0; i < kTestTypeCount; ++i) {
    if (kTestTypes[i].number != i) return false;
  }
  return true;
}
static_assert(RowsAreInOrder(), "each test type's row sits at its number");

constexpr std::array<const char*, kTestTypeCount> NameColumn() {
  std::array<const char*, kTestTypeCount> names{};
  for (int i = 0; i < kTestTypeCount; ++i) names[static_cast<size_t>(i)] = kTestTypes[i].name;
  return names;
}

}  // namespace

const std::array<const char*, kTestTypeCount> TestNames = NameColumn();

const TestType* FindTestType(int testType) {
  if (testType < 0 || testType >= kTestTypeCount) return nullptr;
  return &kTestTypes[testType];
}

const char* TestNameOf(int testType) {
  const TestType* type = FindTestType(testType);
  return type != nullptr ? type->name : kTestTypes[0].name;
}
