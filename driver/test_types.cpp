/*
 * Holds the table of test types and answers lookups on it: by number through direct indexing after
 * a range check, by short name through a linear search, and the name and batch size of a number,
 * with fallbacks for numbers outside the table. A compile-time check ties each row's position to
 * its number, which is what makes the direct indexing give the right row. TestNames is copied from
 * the table's name column.
 */
#include "driver/test_types.h"

#include <cstddef>
#include <cstring>

#include "driver/batches.h"

namespace {

// The operating-system tests and Open/Close cost far more per iteration.
constexpr int kSmallBatch = 50;
constexpr int kLargeBatch = 1000;

// Columns: number, name, short name, batch size, opens before the run, needs an engine, set-up
// tries an iteration, in the usage text, batch function. Types 7 to 9 open the file and then
// stop as invalid at their first iteration; type 10 does not open it.
constexpr TestType kTestTypes[kTestTypeCount] = {
    {0, "Undefined", nullptr, kLargeBatch, false, false, false, false, nullptr},
    {1, "MKDE File Open/Close", "open-close", kSmallBatch, false, true, true, true, OpenCloseBatch},
    {2, "MKDE File StepFirst", "step-first", kLargeBatch, true, true, false, true, StepFirstBatch},
    {3, "MKDE File StepLast", "step-last", kLargeBatch, true, true, false, true, StepLastBatch},
    {4, "MKDE File GetFirst", "get-first", kLargeBatch, true, true, false, true, GetFirstBatch},
    {5, "MKDE StepFirst without Kalvenor Wrapper", "btrv-step-first", kLargeBatch, true, true,
     false, false, BtrvStepFirstBatch},
    {6, "MKDE StepFirst without BTRV Wrapper", "entry-step-first", kLargeBatch, true, true, false,
     false, EntryStepFirstBatch},
    {7, "MKDE File Test 7", nullptr, kLargeBatch, true, true, false, false, nullptr},
    {8, "MKDE File Test 8", nullptr, kLargeBatch, true, true, false, false, nullptr},
    {9, "MKDE File Test 9", nullptr, kLargeBatch, true, true, false, false, nullptr},
    {10, "MKDE File Test 10", nullptr, kLargeBatch, false, false, false, false, nullptr},
    {11, "OS File Open/Close", "os-open-close", kSmallBatch, false, false, true, true,
     OsOpenCloseBatch},
    {12, "OS File Open/Read512B/Read16KB/Close", "os-open-read", kSmallBatch, false, false, true,
     true, OsOpenReadBatch},
    {13, "", nullptr, kLargeBatch, false, false, false, false, nullptr},
};

// FindTestType indexes the array by number, so a row out of place would hand back another type's
// facts; this loop runs at compile time through the static_assert below.
constexpr bool RowsAreInOrder() {
  for (int i = 0; i < kTestTypeCount; ++i) {
    if (kTestTypes[i].number != i) return false;
  }
  return true;
}
static_assert(RowsAreInOrder(), "each test type's row sits at its number");

// Copies each row's name pointer in row order, so TestNames[n] is type n's name; the strings
// themselves are shared with the table.
constexpr std::array<const char*, kTestTypeCount> NameColumn() {
  std::array<const char*, kTestTypeCount> names{};
  for (int i = 0; i < kTestTypeCount; ++i) names[static_cast<size_t>(i)] = kTestTypes[i].name;
  return names;
}

}  // namespace

const std::array<const char*, kTestTypeCount> TestNames = NameColumn();

const TestType* FindTestType(int testType) {
  // Negative numbers and those of kTestTypeCount (14) or more give null; 13 still finds its row,
  // which has no batch function.
  if (testType < 0 || testType >= kTestTypeCount) return nullptr;
  return &kTestTypes[testType];
}

const TestType* FindTestTypeByShortName(const char* shortName) {
  // Rows with a null short name are skipped, so types 0, 7 to 10 and 13 are never found by name;
  // the first matching row wins.
  for (const TestType& type : kTestTypes) {
    if (type.shortName != nullptr && strcmp(type.shortName, shortName) == 0) return &type;
  }
  return nullptr;
}

const char* TestNameOf(int testType) {
  const TestType* type = FindTestType(testType);
  // A number outside the table falls back to row 0's name, so -1 and 20 both give "Undefined".
  return type != nullptr ? type->name : kTestTypes[0].name;
}

int BatchSizeOf(int testType) {
  const TestType* type = FindTestType(testType);
  // Inside the table the row decides, e.g. 12 gives 50 and 4 gives 1000; outside it, e.g. 20, the
  // large batch of 1000 is used.
  return type != nullptr ? type->batchSize : kLargeBatch;
}
