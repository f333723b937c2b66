// The test types: one table that the announcement, the usage text and the timed run all read.
#pragma once

#include <array>
#include <cstdint>

// Runs batchSize iterations of one test type, adds the iterations that did not end the run to
// count, and returns 1 when an iteration ended the run (after writing why), else 0.
using BatchFunction = int (*)(const char* fileName, int batchSize, int64_t* count);

struct TestType {
  int number;
  const char* name;
  int batchSize;        // iterations between two readings of the clock
  bool opensBeforeRun;  // the file is opened once through CallEngine before the run
  bool inUsage;         // listed in the usage text
  BatchFunction batch;  // null for a type without an iteration: the run reports it invalid
};

constexpr int kTestTypeCount = 14;

// The row of a test type, or null for a number outside the table.
const TestType* FindTestType(int testType);

// The names alone, indexed by test type.
extern const std::array<const char*, kTestTypeCount> TestNames;

// The name announced for a test type; "Undefined" for a type that has no entry.
const char* TestNameOf(int testType);
