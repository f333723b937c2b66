// What the reliability tests share beyond tests/support: where the programs and the kept
// inputs are, data files made by zorbinel-mkfile, and mounts.
#pragma once

#include <string>

#include "tests/support/files.h"
#include "tests/support/process_runner.h"

// The programs of this build and the directories of kept inputs; an environment variable of
// the same name (ZORBINEL_BIN, ZORBINEL_MKFILE_BIN, ZORBINEL_REGRESSIONS_DIR,
// ZORBINEL_FUZZ_CORPUS_DIR) points them elsewhere.
std::string ZorbinelPath();
std::string MkfilePath();
std::string RegressionsDirectory();
std::string FuzzCorpusDirectory();

// Makes a data file with zorbinel-mkfile; the arguments after the file name go as given.
// Returns the empty string on success, else what went wrong.
std::string MakeDataFile(const std::string& path, const std::string& options);

// Gives this process a mount namespace of its own, so that the mounts a test makes are seen
// by it and its children only and vanish with it. false when not permitted (not root, or no
// namespaces here).
bool EnterPrivateMountNamespace(std::string* why);

// Mounts a tmpfs of `sizeBytes` at `path`, read-only when asked. Needs the private namespace.
bool MountTmpfs(const std::string& path, long sizeBytes, bool readOnly, std::string* why);

// Detaches the mount at `path`.
void Unmount(const std::string& path);
