// An interval log in HdrHistogram's format (.hlog), which HdrHistogram's HistogramLogReader and
// HistogramLogProcessor and the many tools built on them read: comment lines (`#`), among them
// `#[StartTime: ...]` and `#[BaseTime: ...]`, the column legend, then one line per interval,
//
//   [Tag=TAG,]start,length,max,histogram
//
// start in seconds from BaseTime (the run's start), length in seconds, the interval's largest
// latency in milliseconds (HdrHistogram's habit for nanosecond values), and the interval's
// histogram in HdrHistogram's V2 compressed encoding, base64 (hdr_encoding.h).
//
// Untagged lines come first, then the tagged ones, each group in the order written: rank 0 can
// write a client's tagged series as soon as its timeline arrives and the merged series at the
// end. Tagged lines wait in a second temporary file, not in memory. The log is written under a
// temporary name in its folder and renamed when complete, so that a reader never sees part of
// a log and a failed launch leaves none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HlogWriter {
  std::string path;
  std::string temporary;   // the log until it is complete
  std::string taggedPath;  // its tagged lines until then
  FILE* file = nullptr;
  FILE* tagged = nullptr;
  int error = 0;  // errno of the first failure, for the caller's message
  std::vector<uint8_t> compressed;
};

struct HlogInterval {
  double startSeconds;  // from the run's start
  double lengthSeconds;
  uint64_t maxNs;
  const uint8_t* counts;  // encoded as count_encoding.h encodes them
  size_t countsSize;
};

// Opens the temporary files beside path and writes the header lines: who logged (loggedWith,
// such as "zorbinel-swarm 3.21"), the format version, StartTime and BaseTime (both the run's
// start, startEpochSeconds, in seconds since the epoch), the units, and the legend. False, with
// error set and nothing left behind, when the files cannot be made or written.
bool OpenHlog(HlogWriter* writer, const std::string& path, const std::string& loggedWith,
              double startEpochSeconds);

// One interval's line; tag empty for an untagged line. A tag must be a word without commas,
// blanks or line ends (EINVAL otherwise). False, with error set, when it cannot be written.
bool WriteHlogInterval(HlogWriter* writer, const std::string& tag, const HlogInterval& interval);

// Adds the tagged lines behind the untagged ones, syncs, closes and gives the log its name.
// False, with error set and the temporary files removed, when any step failed.
bool CommitHlog(HlogWriter* writer);

// Closes and removes the temporary files: the log is not wanted after all.
void DiscardHlog(HlogWriter* writer);
