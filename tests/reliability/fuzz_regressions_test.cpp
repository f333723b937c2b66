// Every input kept from fuzzing, and the fuzzer's seed files, through the fuzzer's own check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/engine_file_check.h"
#include "tests/reliability/test_files.h"

namespace fs = std::filesystem;

namespace {

// Returns the regular files directly in `directory`, skipping names that start with a dot. With
// the error_code overload, a missing or unreadable directory ends the loop at once and gives an
// empty list.
std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    bool hidden = entry.path().filename().string()[0] == '.';
    if (entry.is_regular_file() && !hidden) files.push_back(entry.path().string());
  }
  return files;
}

// Each file is read whole and passed to CheckFuzzInput with the same scratch path. A file that
// cannot be read stops the test. A failed check is recorded with the file's name and the fault,
// and the loop goes on.
void ExpectEveryFileHandledSoundly(const std::vector<std::string>& files) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string scratchFile = scratch.path + "/input.dat";
  for (const std::string& file : files) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, &bytes)) << file;
    std::string fault;
    EXPECT_TRUE(CheckFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               scratchFile.c_str(), &fault))
        << fs::path(file).filename() << ": " << fault;
  }
}

TEST(FuzzRegressions, EveryInputThatOnceFailedIsHandledSoundly) {
  std::vector<std::string> files = FilesIn(RegressionsDirectory());
  // An empty or missing folder counts as a skip, not a pass.
  if (files.empty()) GTEST_SKIP() << "no fuzz input has failed yet";
  ExpectEveryFileHandledSoundly(files);
}

TEST(FuzzRegressions, EverySeedFileIsHandledSoundly) {
  std::vector<std::string> files = FilesIn(FuzzCorpusDirectory());
  ASSERT_GE(files.size(), 3u) << "the seed corpus is missing";
  ExpectEveryFileHandledSoundly(files);
}

}  // namespace
