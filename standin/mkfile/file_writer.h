// Writes a data file page by page, so that the caller can show progress between steps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "standin/mkfile/data_set.h"

struct DataFileWriter {
  DataSet set;
  FileLayout layout;
  uint64_t nextPage;
};

// The shape must pass CheckShape.
void StartDataFileWriter(DataFileWriter* writer, const DataSetShape& shape);

// Builds up to `count` more pages one after another at `buffer` (room for `count` pages);
// returns how many it built.
uint64_t BuildNextPages(DataFileWriter* writer, unsigned char* buffer, uint64_t count);

bool DataFileWriterDone(const DataFileWriter& writer);

// Writes a whole file straight under `path` (no temporary name); for tests and benchmarks.
bool WriteDataFile(const char* path, const DataSetShape& shape);
