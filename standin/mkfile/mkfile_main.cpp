// zorbinel-mkfile: writes a data file for the stand-in engine.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/mkfile/file_writer.h"
#include "standin/mkfile/mkfile_platform.h"
#include "zorbinel/version.h"

namespace {

constexpr const char* kToolName = "zorbinel-mkfile";
constexpr const char* kUsageLine =
    "Usage: zorbinel-mkfile FILE [--records N] [--record-length L] [--key-length K] [--seed S] "
    "[--force]\n";
// Exit statuses 1 and 2 are the ones that DescribeOptions' footer promises.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Smaller files are written before a progress bar would be seen.
constexpr uint64_t kProgressMinRecords = 100000;
constexpr int kProgressWidth = 40;
// One step is this many bytes of whole pages; with 4096-byte pages, for example, that is 256 pages
// per step.
constexpr size_t kWriteBufferSize = size_t{1} << 20;
// Threads that make and write steps: twice the processors of a small machine, so that the
// processors stay busy while half the threads wait for the disk.
constexpr uint64_t kWriters = 4;

// Defaults are shown in --help through capture_default_str, so changing one here changes the help
// text too.
struct ToolOptions {
  std::string file;
  uint64_t records = 1000;
  uint32_t recordLength = 100;
  uint32_t keyLength = 8;
  uint64_t seed = 1;
  bool force = false;
};

// shown is decided once, in WriteAll; percentShown starts at -1 there so that the first call
// always draws.
struct Progress {
  bool shown;
  int percentShown;
};

// Redraws only when the whole percentage changes, so the bar is drawn at most 101 times. For 512
// of 2048 pages: 25%, 25 * 40 / 100 = 10 hashes and 30 spaces.
void DrawProgress(Progress* progress, uint64_t done, uint64_t total) {
  if (!progress->shown) return;
  int percent = static_cast<int>(total == 0 ? 100 : done * 100 / total);
  if (percent == progress->percentShown) return;
  progress->percentShown = percent;
  int filled = percent * kProgressWidth / 100;
  // The line is marked open before printing so an interrupt's message starts on a fresh line; it
  // is closed only after the 100% newline.
  MarkStderrLineOpen(true);
  // %.*s takes the first `filled` characters of the literal, which must therefore hold at least
  // kProgressWidth hashes.
  fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
          kProgressWidth - filled, "", percent);
  if (percent == 100) fputc('\n', stderr);
  fflush(stderr);
  if (percent == 100) MarkStderrLineOpen(false);
}

// nullptr stands for kValid, and RunTool reads it as "no problem".
const char* ShapeProblem(ShapeCheck check) {
  switch (check) {
    case ShapeCheck::kBadRecordLength:
      return "--record-length must be from 1 to 65000";
    case ShapeCheck::kBadKeyLength:
      return "--key-length must be from 1 to 255";
    case ShapeCheck::kKeyOutsideRecord:
      return "--key-length must not exceed --record-length";
    case ShapeCheck::kTooManyRecords:
      return "--records exceeds the distinct keys of that length (or 2^40)";
    default:
      return nullptr;
  }
}

int UsageError(const char* problem) {
  fprintf(stderr, "%s: %s\n%s", kToolName, problem, kUsageLine);
  return kExitUsage;
}

// The error number is passed in because errno may change between the failing call and this
// message.
int Fail(const char* what, const std::string& path, int error) {
  fprintf(stderr, "%s: %s %s: %s\n", kToolName, what, path.c_str(), strerror(error));
  return kExitFailure;
}

int Refuse(const std::string& file, const char* why) {
  fprintf(stderr, "%s: %s %s\n", kToolName, file.c_str(), why);
  return kExitFailure;
}

int AlreadyExists(const std::string& file) {
  return Refuse(file, "already exists (use --force to replace it)");
}

int NotRegular(const std::string& file, const char* what) {
  fprintf(stderr, "%s: %s is %s, not a regular file; --force replaces only regular files\n",
          kToolName, file.c_str(), what);
  return kExitFailure;
}

// Where the new file goes: FILE, or the regular file that FILE's symbolic links lead to (the
// links stay). Empty after a message when FILE must be left as it is.
std::string ChooseTarget(const ToolOptions& options, int* status) {
  // KindOfTarget sets `what` only for special files, so this default covers every other kind.
  const char* what = "a special file";
  TargetKind kind = KindOfTarget(options.file.c_str(), &what);
  *status = kExitFailure;
  // A missing name is used as given; a directory or special file is never replaced; a link to
  // nothing is refused whether or not --force is set.
  switch (kind) {
    case TargetKind::kMissing:
      return options.file;
    case TargetKind::kDirectory:
      Refuse(options.file, "is a directory");
      return std::string();
    case TargetKind::kSpecialFile:
      NotRegular(options.file, what);
      return std::string();
    case TargetKind::kBrokenLink:
      if (options.force) {
        NotRegular(options.file, "a symbolic link to nothing");
      } else {
        AlreadyExists(options.file);
      }
      return std::string();
    case TargetKind::kRegularFile:
      break;
  }
  // Only a regular file gets past the switch, and replacing it needs --force.
  if (!options.force) {
    AlreadyExists(options.file);
    return std::string();
  }
  std::error_code error;
  // canonical follows every symbolic link, so the regular file at the end is replaced and the
  // links stay; it fails if the path changed after KindOfTarget looked at it.
  std::filesystem::path resolved = std::filesystem::canonical(options.file, error);
  if (error) {
    Fail("cannot resolve", options.file, error.value());
    return std::string();
  }
  return resolved.string();
}

std::string DirectoryOf(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // "a.dat" gives ".", and "out/a.dat" gives "out".
  return parent.empty() ? std::string(".") : parent.string();
}

// A file that cannot fit is refused before a byte of it is written.
int CheckSpace(const ToolOptions& options, const std::string& directory, uint64_t needed) {
  uint64_t available = 0;
  // When free space cannot be read, the write goes ahead; exactly enough bytes also passes.
  if (!FreeSpace(directory.c_str(), &available) || available >= needed) return 0;
  fprintf(stderr, "%s: not enough space for %s: it needs %llu bytes, %s has %llu bytes free\n",
          kToolName, options.file.c_str(), static_cast<unsigned long long>(needed),
          directory.c_str(), static_cast<unsigned long long>(available));
  return kExitFailure;
}

// One of the kWriters threads that make and write the file: it takes every kWriters-th step
// of kWriteBufferSize bytes, makes its pages in a buffer of its own and writes them at their
// place. While some wait for their writes to reach the disk, the others make the next steps.
struct StepWriter {
  const DataFileWriter* file;
  OutputFile* output;
  uint64_t firstStep;
  // Allocated kOutputAlignment bytes larger than the buffer so that an aligned start always fits
  // inside it.
  std::vector<unsigned char> storage;  // holds the buffer at a multiple of kOutputAlignment
  unsigned char* buffer;
  size_t bufferSize;
  // One counter shared by all writers; it holds pages finished in any order, not the highest page
  // written.
  std::atomic<uint64_t>* pagesWritten;
  // Shared flag: one failure stops every writer before its next step.
  std::atomic<bool>* failed;
  Progress* progress;  // drawn by the main thread only
  int error;           // errno of a failed write, else 0
};

// Thread k writes steps k, k + 4, k + 8, and so on. With 256 pages per step and 1000 pages, steps
// 0 to 3 exist, step 3 covers pages 768 to 999 (232 pages), and writer 0 has only step 0.
void WriteSteps(void* what) {
  auto* w = static_cast<StepWriter*>(what);
  const FileLayout& layout = w->file->layout;
  uint64_t pagesPerStep = w->bufferSize / layout.pageSize;
  for (uint64_t step = w->firstStep; step * pagesPerStep < layout.pageCount && !*w->failed;
       step += kWriters) {
    uint64_t first = step * pagesPerStep;
    uint64_t count = std::min(pagesPerStep, layout.pageCount - first);
    for (uint64_t i = 0; i < count; ++i) {
      BuildPage(w->file->set, layout, first + i, w->buffer + i * layout.pageSize);
    }
    if (!WriteOutputAt(w->output, first * layout.pageSize, w->buffer,
                       static_cast<size_t>(count * layout.pageSize))) {
      // errno is read straight after the failed write, before any other call can change it.
      w->error = errno;
      *w->failed = true;
      return;
    }
    // The atomic add returns the new total, so each draw sees a count that no other thread has
    // half-updated.
    uint64_t done = (*w->pagesWritten += count);
    if (w->progress != nullptr) DrawProgress(w->progress, done, layout.pageCount);
  }
}

// Writes every page into the output file and pushes it to the disk. 0, or the exit status
// after a message.
int WriteAll(const DataSetShape& shape, OutputFile* file, const std::string& name) {
  DataFileWriter pages{};
  StartDataFileWriter(&pages, shape);
  uint64_t pageSize = pages.layout.pageSize;
  // A page larger than the buffer still gives steps of one page.
  uint64_t pagesPerStep = std::max(kWriteBufferSize / pageSize, uint64_t{1});
  std::atomic<uint64_t> pagesWritten{0};
  std::atomic<bool> failed{false};
  Progress progress{StderrIsTerminal() && shape.records >= kProgressMinRecords, -1};
  // pagesPerStep * pageSize is a multiple of the page size, so a step never splits a page.
  auto bufferSize = static_cast<size_t>(pagesPerStep * pageSize);
  StepWriter writers[kWriters];
  for (uint64_t i = 0; i < kWriters; ++i) {
    StepWriter& writer = writers[i];
    writer.file = &pages;
    writer.output = file;
    writer.firstStep = i;
    writer.storage.resize(bufferSize + kOutputAlignment);
    auto address = reinterpret_cast<uintptr_t>(writer.storage.data());
    // The buffer moves forward to the next multiple of kOutputAlignment; an address already
    // aligned moves a full kOutputAlignment, which storage's extra bytes allow. An address 100
    // past a multiple moves 3996 bytes.
    writer.buffer = writer.storage.data() + (kOutputAlignment - address % kOutputAlignment);
    writer.bufferSize = bufferSize;
    writer.pagesWritten = &pagesWritten;
    writer.failed = &failed;
    // Only writer 0 draws, and it runs on the main thread.
    writer.progress = i == 0 ? &progress : nullptr;
    writer.error = 0;
  }
  // The space is reserved before any thread starts, so a full disk is reported before pages are
  // made.
  if (!ReserveOutputSpace(file, pages.layout.pageCount * pageSize)) {
    return Fail("cannot write", name, errno);
  }
  Worker workers[kWriters];
  bool started[kWriters] = {};
  for (uint64_t i = 1; i < kWriters; ++i) {
    started[i] = StartWorker(WriteSteps, &writers[i], &workers[i]);
  }
  // The main thread takes writer 0's share while the others run.
  WriteSteps(&writers[0]);
  for (uint64_t i = 1; i < kWriters; ++i) {
    if (started[i]) {
      JoinWorker(&workers[i]);
    } else {
      WriteSteps(&writers[i]);  // no thread for it: its steps after the others
    }
  }
  // When several writers failed, the lowest-numbered writer's error is reported.
  for (const StepWriter& writer : writers) {
    if (writer.error != 0) return Fail("cannot write", name, writer.error);
  }
  // Ends the bar on 100% if the last step had not already drawn it; otherwise nothing happens.
  DrawProgress(&progress, pages.layout.pageCount, pages.layout.pageCount);
  // The data reaches the disk before the file is named, so the named file is complete.
  return FlushToDisk(file) ? 0 : Fail("cannot write", name, errno);
}

// Order: choose the target, check its name length and free space, arm interrupt removal, create,
// write, then publish or discard, and finally disarm on every path after arming.
int MakeFile(const ToolOptions& options, const DataSetShape& shape) {
  int status = 0;
  std::string target = ChooseTarget(options, &status);
  if (target.empty()) return status;
  std::string directory = DirectoryOf(target);
  // The name is checked against the limit of the target's own directory, which for a followed link
  // may differ from FILE's.
  if (std::filesystem::path(target).filename().string().size() > LongestName(directory.c_str())) {
    return Fail("cannot create", options.file, ENAMETOOLONG);
  }
  FileLayout layout = PlanLayout(shape);
  // The whole file is pageCount * pageSize bytes, the same amount WriteAll reserves.
  status = CheckSpace(options, directory, layout.pageCount * layout.pageSize);
  if (status != 0) return status;
  std::string interrupted =
      std::string(kToolName) + ": interrupted; " + options.file + " was not written\n";
  // Armed before the file exists; CreateOutputFile records any temporary name for the handler.
  RemoveOnInterrupt(interrupted.c_str());
  OutputFile file;
  if (!CreateOutputFile(directory, &file)) {
    // errno is saved because StopRemovingOnInterrupt makes system calls of its own.
    int error = errno;
    StopRemovingOnInterrupt();
    return Fail("cannot create", options.file, error);
  }
  status = WriteAll(shape, &file, options.file);
  if (status != 0) {
    DiscardOutputFile(&file);
  } else {
    PublishStatus published = PublishFile(&file, target.c_str(), options.force);
    if (published == PublishStatus::kTargetExists) {
      status = AlreadyExists(options.file);
    } else if (published == PublishStatus::kTargetNotRegular) {
      // The target changed after ChooseTarget looked at it, so its kind is read again for the
      // message.
      const char* what = "a special file";
      KindOfTarget(options.file.c_str(), &what);
      status = NotRegular(options.file, what);
    } else if (published == PublishStatus::kFailed) {
      // PublishFile leaves errno telling why it failed.
      status = Fail("cannot give the finished file its name", options.file, errno);
    }
  }
  StopRemovingOnInterrupt();
  return status;
}

// The number parser would otherwise wrap a negative value around to a huge unsigned one,
// take an empty value as 0 and cut a value past 64 bits down to 2^64 - 1.
std::string CheckNumber(std::string& text) {
  if (text.empty()) return "must not be empty";
  if (text[0] == '-') return "must not be negative: " + text;
  const std::string kLargest = "18446744073709551615";
  // Overflow is checked only for all-digit text; any other text is left to the option parser to
  // reject.
  size_t digits = text.find_first_not_of("0123456789");
  if (digits == std::string::npos) {
    // Leading zeros are dropped; for "000", find_first_not_of gives npos, min turns it into the
    // length, and significant is empty.
    std::string significant = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // For strings of equal length, string order equals number order: "18446744073709551616" has 20
    // digits, compares above kLargest and is refused.
    if (significant.size() > kLargest.size() ||
        (significant.size() == kLargest.size() && significant > kLargest)) {
      return "must be below 2^64: " + text;
    }
  }
  return std::string();
}

void DescribeOptions(CLI::App* app, ToolOptions* options) {
  // An empty string from CheckNumber means the value passes.
  CLI::Validator notNegative(CheckNumber, "", "NUMBER");
  // required() makes CLI11 reject a missing FILE; an explicitly empty FILE is caught later in
  // RunTool.
  app->add_option("FILE", options->file, "The data file to write")->required();
  app->add_option("--records", options->records, "Number of records (0 makes an empty file)")
      ->capture_default_str()
      ->check(notNegative);
  app->add_option("--record-length", options->recordLength, "Bytes in each record, from 1 to 65000")
      ->capture_default_str()
      ->check(notNegative);
  app->add_option("--key-length", options->keyLength,
                  "Bytes of key 0 at the start of each record, from 1 to 255")
      ->capture_default_str()
      ->check(notNegative);
  app->add_option("--seed", options->seed, "Seed of the keys, their order and the record bytes")
      ->capture_default_str()
      ->check(notNegative);
  app->add_flag("--force", options->force, "Replace FILE when it exists");
  app->footer(
      "Exit status: 0 when FILE is written, 1 when it cannot be (a message tells why),\n"
      "2 for bad arguments. A progress bar shows on standard error, when that is a\n"
      "terminal, for files of 100000 records or more.");
}

const char* Plural(uint64_t count) {
  return count == 1 ? "" : "s";
}

}  // namespace

int RunTool(int argc, char** argv) {
  CLI::App app(
      "Writes a data file for the stand-in engine: fixed-length records with distinct keys "
      "(key 0, at the start of each record) stored in a shuffled order, and an index on them. "
      "The file gets its name only when it is complete (until then it has none, or a temporary "
      "one in FILE's folder), so FILE is never left half-written. --force replaces only a "
      "regular file; when FILE is a symbolic link, the regular file it leads to is replaced and "
      "the link stays.",
      kToolName);
  app.set_version_flag("--version", std::string(kToolName) + " " + kZorbinelVersion,
                       "Print the version and exit");
  ToolOptions options;
  DescribeOptions(&app, &options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& help) {
    // --help and --version arrive as CLI::Success; app.exit prints them and returns 0.
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // Every other parse error is a usage error with exit status 2.
    return UsageError(error.what());
  }
  if (options.file.empty()) return UsageError("FILE must not be empty");
  // keyOffset 0 puts the key at the start of each record, as the help text says.
  DataSetShape shape{options.records, options.recordLength, 0, options.keyLength, options.seed};
  const char* problem = ShapeProblem(CheckShape(shape));
  if (problem != nullptr) return UsageError(problem);
  int status = MakeFile(options, shape);
  if (status == 0) {
    // The layout is planned again from the same shape, so the summary matches what was written.
    FileLayout layout = PlanLayout(shape);
    printf("%s: %llu record%s of %u bytes, %u-byte key, %llu page%s of %u bytes\n",
           options.file.c_str(), static_cast<unsigned long long>(shape.records),
           Plural(shape.records), shape.recordLength, shape.keyLength,
           static_cast<unsigned long long>(layout.pageCount), Plural(layout.pageCount),
           layout.pageSize);
  }
  return status;
}

int main(int argc, char** argv) {
  try {
    return RunTool(argc, argv);
  } catch (const std::exception& error) {  // memory or the file system failing under us
    fprintf(stderr, "%s: %s\n", kToolName, error.what());
    return kExitFailure;
  }
}
