// Scratch folders and whole-file reads and writes for the tests.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the build's temporary folder, removed with everything in it at the end
// of its scope: anything mounted inside it is detached first, and folders a test made
// read-only are made writable again. A test fails when the folder cannot be made.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Path(const std::string& name) const { return path + "/" + name; }

  std::string path;  // empty when it could not be made
};

// Reads a whole file into `bytes`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes `bytes` as the whole file, replacing it; false when that fails.
bool WriteFile(const std::string& path, const std::string& bytes);

// True when anything is there, a dangling symbolic link included.
bool FileExists(const std::string& path);

// The names in a folder, hidden ones included, sorted; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& path);
