/*
 * Writes the .hlog through two temporary files. Untagged lines go to the main one and tagged lines
 * to a second, and CommitHlog appends the second to the first, syncs it and renames it to the
 * final path. Calls go OpenHlog, any number of WriteHlogInterval, then CommitHlog or DiscardHlog.
 * error keeps the first failure's errno, and CommitHlog will not rename once it is set.
 */
#include "swarm/hlog_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "swarm/hdr_encoding.h"

namespace {

bool Fail(HlogWriter* writer, int error) {
  // A later failure never overwrites the first, and an errno of 0 becomes EIO, so error is nonzero
  // after any failure.
  if (writer->error == 0) writer->error = error != 0 ? error : EIO;
  return false;
}

bool IsWord(const std::string& tag) {
  for (char c : tag) {
    // Commas and blanks would split the comma-separated line.
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
  }
  return true;
}

// 2026-12-12T13:50:31Z: readers ignore the text after StartTime's number; people read it.
std::string UtcText(double epochSeconds) {
  // Whole seconds, rounded down. If gmtime_r fails, the readable text stays empty.
  auto seconds = static_cast<time_t>(std::floor(epochSeconds));
  tm parts{};
  char text[32] = "";
  if (gmtime_r(&seconds, &parts) != nullptr) {
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  }
  return text;
}

void CloseQuietly(FILE** file) {
  if (*file != nullptr) fclose(*file);
  *file = nullptr;
}

// Copies the tagged lines behind the untagged ones.
bool AppendTagged(HlogWriter* writer) {
  // The flush sends buffered tagged lines to the file before the stream, opened for both writing
  // and reading, reads from its start.
  if (fflush(writer->tagged) != 0 || fseek(writer->tagged, 0, SEEK_SET) != 0) return false;
  char block[65536];
  size_t got = 0;
  while ((got = fread(block, 1, sizeof block, writer->tagged)) > 0) {
    if (fwrite(block, 1, got, writer->file) != got) return false;
  }
  // fread returns 0 both at the end and on failure; ferror tells them apart.
  return !ferror(writer->tagged);
}

}  // namespace

bool OpenHlog(HlogWriter* writer, const std::string& path, const std::string& loggedWith,
              double startEpochSeconds) {
  writer->path = path;
  // The process id keeps two processes writing to one path from sharing a temporary name.
  writer->temporary = path + ".tmp." + std::to_string(getpid());
  writer->taggedPath = writer->temporary + ".tags";
  writer->error = 0;
  writer->file = fopen(writer->temporary.c_str(), "wb");
  // When the main file fails to open, tagged stays null (as it starts), so the single check below
  // covers both opens.
  if (writer->file != nullptr) writer->tagged = fopen(writer->taggedPath.c_str(), "w+b");
  if (writer->tagged == nullptr) {
    // errno is taken before DiscardHlog's calls can change it.
    int error = errno;
    DiscardHlog(writer);
    return Fail(writer, error);
  }
  fprintf(writer->file, "#[Logged with %s]\n", loggedWith.c_str());
  fprintf(writer->file, "#[Histogram log format version 1.3]\n");
  fprintf(writer->file, "#[StartTime: %.3f (seconds since epoch), %s]\n", startEpochSeconds,
          UtcText(startEpochSeconds).c_str());
  fprintf(writer->file, "#[BaseTime: %.3f (seconds since epoch)]\n", startEpochSeconds);
  fprintf(writer->file, "#[Latencies in nanoseconds; Interval_Max in milliseconds]\n");
  fprintf(writer->file,
          "\"StartTimestamp\",\"Interval_Length\",\"Interval_Max\","
          "\"Interval_Compressed_Histogram\"\n");
  // Each fprintf is not checked; the stream's error flag records any failure among them.
  if (ferror(writer->file)) {
    int error = errno;
    DiscardHlog(writer);
    return Fail(writer, error);
  }
  return true;
}

bool WriteHlogInterval(HlogWriter* writer, const std::string& tag, const HlogInterval& interval) {
  if (writer->file == nullptr) return Fail(writer, EBADF);
  if (!IsWord(tag)) return Fail(writer, EINVAL);
  if (!CompressHistogram(interval.counts, interval.countsSize, &writer->compressed)) {
    return Fail(writer, ENOMEM);  // zlib fails only for want of memory
  }
  std::string histogram = Base64(writer->compressed.data(), writer->compressed.size());
  // Untagged lines go straight into the log; tagged ones wait in the second file until commit.
  FILE* out = tag.empty() ? writer->file : writer->tagged;
  if (!tag.empty()) fprintf(out, "Tag=%s,", tag.c_str());
  fprintf(out, "%.3f,%.3f,%.3f,%s\n", interval.startSeconds, interval.lengthSeconds,
          static_cast<double>(interval.maxNs) / 1e6, histogram.c_str());
  if (ferror(out)) return Fail(writer, errno);
  return true;
}

bool CommitHlog(HlogWriter* writer) {
  if (writer->file == nullptr) return Fail(writer, EBADF);
  bool written = writer->error == 0 && !ferror(writer->file);
  written = written && AppendTagged(writer);
  // The call comes before && in each step, so flush, fsync and fclose still run after an earlier
  // failure, and the file is always closed.
  written = fflush(writer->file) == 0 && written;
  written = fsync(fileno(writer->file)) == 0 && written;
  int error = errno;
  written = fclose(writer->file) == 0 && written;
  writer->file = nullptr;
  CloseQuietly(&writer->tagged);
  remove(writer->taggedPath.c_str());
  // Renaming within the same folder replaces path in one step, only after every earlier step
  // succeeded.
  if (written && rename(writer->temporary.c_str(), writer->path.c_str()) == 0) return true;
  // When everything else succeeded the failure is rename's, so its errno is the one kept.
  if (written) error = errno;
  // A failed commit leaves no log behind.
  remove(writer->temporary.c_str());
  return Fail(writer, error);
}

void DiscardHlog(HlogWriter* writer) {
  // CloseQuietly skips null streams, so this also serves after a failed OpenHlog.
  CloseQuietly(&writer->file);
  CloseQuietly(&writer->tagged);
  remove(writer->temporary.c_str());
  remove(writer->taggedPath.c_str());
}
