/*
 * Makes and tears down scratch folders under the build's test folder, and reads, writes, checks
 * and lists files, reporting failure by return value rather than by throwing.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::error_code error;
  fs::create_directories(ZORBINEL_TEST_TEMP_DIR, error);
  std::string pattern = std::string(ZORBINEL_TEST_TEMP_DIR) + "/zorbinel-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) {
    path = pattern;
  } else {
    ADD_FAILURE() << "cannot make a scratch folder in " << ZORBINEL_TEST_TEMP_DIR;
  }
}

namespace {

void Unlock(const std::string& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  if (path.empty()) return;
  // Each folder is unlocked before the walk enters it.
  std::vector<std::string> folders = {path};
  Unlock(path);
  std::error_code ignored;
  // The walk lists a folder before entering it, so unlocking here lets the walk read it; symbolic
  // links are not followed. Parents are collected before their children.
  for (fs::recursive_directory_iterator it(path, ignored), end; it != end; it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      Unlock(it->path());
      folders.push_back(it->path());
    }
  }
  // Deepest first: a test that stopped early may have left a file system mounted in here.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    // Fails harmlessly on plain folders; once a mount is detached the folder beneath shows through
    // and is unlocked too.
    if (umount2(folder->c_str(), MNT_DETACH) == 0) Unlock(*folder);
  }
  fs::remove_all(path, ignored);
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Cleared only after a successful open, so a failed open leaves bytes as it was.
  bytes->clear();
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
  bool read = ferror(file) == 0;
  fclose(file);
  return read;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, &bytes) ? bytes : "";
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose always runs and counts, since buffered data may fail only when flushed.
  return fclose(file) == 0 && written;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow the link, so a dangling link exists.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // An unopenable folder leaves the iterator at its end, giving an empty list.
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
