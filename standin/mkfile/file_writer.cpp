/*
 * Writes a data file's pages strictly in page order. StartDataFileWriter prepares the data set and
 * layout from one shape and puts the cursor at page 0. BuildNextPages fills consecutive pages at
 * nextPage and advances it. DataFileWriterDone reports true once nextPage reaches pageCount.
 * WriteDataFile chains them into a plain sequential write, one page per fwrite.
 */
#include "standin/mkfile/file_writer.h"

#include <cstdlib>

void StartDataFileWriter(DataFileWriter* writer, const DataSetShape& shape) {
  writer->set = PrepareDataSet(shape);
  writer->layout = PlanLayout(shape);
  writer->nextPage = 0;
}

uint64_t BuildNextPages(DataFileWriter* writer, unsigned char* buffer, uint64_t count) {
  uint64_t built = 0;
  for (; built < count && !DataFileWriterDone(*writer); ++built) {
    BuildPage(writer->set, writer->layout, writer->nextPage,
              buffer + built * writer->layout.pageSize);
    ++writer->nextPage;
  }
  return built;
}

bool DataFileWriterDone(const DataFileWriter& writer) {
  return writer.nextPage >= writer.layout.pageCount;
}

bool WriteDataFile(const char* path, const DataSetShape& shape) {
  if (CheckShape(shape) != ShapeCheck::kValid) return false;
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return false;
  DataFileWriter writer{};
  StartDataFileWriter(&writer, shape);
  auto* page = static_cast<unsigned char*>(malloc(writer.layout.pageSize));
  bool written = page != nullptr;
  // The loop ends when a write fails or when BuildNextPages builds nothing, which happens only
  // after the last page.
  while (written && BuildNextPages(&writer, page, 1) == 1) {
    written = fwrite(page, 1, writer.layout.pageSize, file) == writer.layout.pageSize;
  }
  free(page);
  // fclose runs even after a failed write so the stream is released; either failure makes the
  // result false.
  return (fclose(file) == 0) && written;
}
