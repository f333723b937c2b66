// The test types: one table, a row per type, that holds every fact about a type. The
// announcement, the usage text, the timed run, zorbinel-swarm's options and set-up, and the
// tests all read it; adding a type touches its row, its batch function and its tests.
#pragma once

#include <array>
#include <cstdint>

// Runs batchSize iterations of one test type, adds the iterations that did not end the run to
// count, and returns 1 when an iteration ended the run (after writing why), else 0.
using BatchFunction = int (*)(const char* fileName, int batchSize, int64_t* count);

struct TestType {
  int number;
  const char* name;       // as announced; TestNames holds this column
  const char* shortName;  // for options (zorbinel-swarm --type); null for a type without a batch
  int batchSize;          // iterations between two readings of the clock
  bool opensBeforeRun;    // the file is opened once through CallEngine before the run
  bool needsEngine;       // the run calls the engine (the OS types never do)
  // A client's set-up tries one iteration: nothing before it touches the file.
  bool triesIterationInSetUp;
  bool inUsage;         // listed in zorbinel's usage text
  BatchFunction batch;  // null for a type without an iteration: the run reports it invalid
};

constexpr int kTestTypeCount = 14;

// The row of a test type, or null for a number outside the table.
const TestType* FindTestType(int testType);

// The row of a runnable type (one with a batch function) by its short name, or null.
const TestType* FindTestTypeByShortName(const char* shortName);

// The names alone, indexed by test type.
extern const std::array<const char*, kTestTypeCount> TestNames;

// The name announced for a test type; "Undefined" for a type that has no entry.
const char* TestNameOf(int testType);

// Iterations between two readings of the clock; types outside the table take the large batch.
int BatchSizeOf(int testType);
