// What every end-to-end test shares: the programs under test, how to launch them, and data
// files made by zorbinel-mkfile. Each test runs its programs in a scratch folder of its own.
#pragma once

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_texts.h"

// The programs under test and how to launch them, from the environment CTest sets:
// ZORBINEL_BIN, ZORBINEL_MKFILE_BIN, ZORBINEL_LAUNCHER (empty: run directly) and
// ZORBINEL_TEXT_MODE_CRLF (1 for a Windows build).
struct E2eSettings {
  std::string zorbinel;
  std::string mkfile;
  std::string launcher;
};
const E2eSettings& Settings();

// True for a Windows build of the programs (its text-mode streams write "\r\n").
bool TargetIsWindows();

// `program` with `args`, run in `dir` through the launcher.
Command UnderTest(const std::string& program, const std::vector<std::string>& args,
                  const ScratchFolder& dir);

ProcessResult RunZorbinel(const ScratchFolder& dir, const std::vector<std::string>& args);

// Makes a data file in dir with zorbinel-mkfile; false (and a test failure) when it fails.
bool MakeDataFile(const ScratchFolder& dir, const std::string& name,
                  const std::vector<std::string>& options = {});

// Overwrites a byte of a data file's header page past its signature, so that the engine finds
// the header damaged (its checksum no longer matches).
void DamageHeader(const std::string& path);
