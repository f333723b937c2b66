// One batch of each test type that has an iteration; each is a BatchFunction
// (driver/test_types.h). Inside a batch nothing but the iterations' own calls is done.
#pragma once

#include <cstdint>

int OpenCloseBatch(const char* fileName, int batchSize, int64_t* count);
int StepFirstBatch(const char* fileName, int batchSize, int64_t* count);
int StepLastBatch(const char* fileName, int batchSize, int64_t* count);
int GetFirstBatch(const char* fileName, int batchSize, int64_t* count);
// Step First through BTRV alone, and straight into the entry point.
int BtrvStepFirstBatch(const char* fileName, int batchSize, int64_t* count);
int EntryStepFirstBatch(const char* fileName, int batchSize, int64_t* count);
// Open and close, and open, read and close, through the operating system.
int OsOpenCloseBatch(const char* fileName, int batchSize, int64_t* count);
int OsOpenReadBatch(const char* fileName, int batchSize, int64_t* count);
