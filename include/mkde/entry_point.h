// The MKDE's entry point as its client library exports it (ordinal 1 of wbtrv32.dll on Windows,
// the symbol kEngineEntrySymbol of a shared library on Linux): the argument list and calling
// convention, the operation codes and statuses that anything in Zorbinel names, and the fixed
// sizes of the calls. The driver's engine layer, the stand-in engine, the fuzz check, the
// benchmarks and the tests all take them from here.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry point uses the platform's API calling convention (it matters on 32-bit Windows).
#if defined(_WIN32)
#define ENGINE_CALL __stdcall
#else
#define ENGINE_CALL
#endif

// Seven arguments, a 16-bit status back. dataLength is read as the bytes offered and written
// back with the bytes returned; for Open, keyBuffer holds the file's name and keyNumber the
// open mode.
using EngineEntryPoint = uint16_t(ENGINE_CALL*)(uint16_t operation, void* positionBlock,
                                                void* dataBuffer, uint32_t* dataLength,
                                                void* keyBuffer, uint8_t keyLength,
                                                int8_t keyNumber);

// The symbol under which a shared engine library exports its entry point unless
// ZORBINEL_ENGINE_SYMBOL names another: the one that libzorbinel-standin.so exports. Our own
// name, prefixed with the program's, so that it meets no other library's symbol in a process.
constexpr char kEngineEntrySymbol[] = "zorbinel_engine_entry";

// The engine's state for one open file; callers never look inside.
constexpr size_t kPositionBlockSize = 128;
// The key length of every call: the whole key buffer, as far as 8 bits reach.
constexpr uint8_t kKeyLength = 255;
// The bytes offered on every read, and so the largest record a read can return.
constexpr uint16_t kReadLength = 65000;

// The engine's published operation codes that Zorbinel issues.
enum EngineOperation : uint16_t {
  kOpOpen = 0,
  kOpClose = 1,
  kOpGetFirst = 12,
  kOpReset = 28,
  kOpStepFirst = 33,
  kOpStepLast = 34,
};

// Open modes travel in the key number.
enum EngineOpenMode : int8_t {
  kOpenModeNormal = 0,
  kOpenModeReadOnly = -2,
};

// The engine's published statuses that Zorbinel names: those CallEngine classifies and those
// the stand-in engine returns. Any other value is a failure the program treats alike.
enum EngineStatus : uint16_t {
  kStatusSuccess = 0,
  kStatusInvalidOperation = 1,
  kStatusIoError = 2,  // an I/O error, or a header or page that fails its checks
  kStatusFileNotOpen = 3,
  kStatusKeyNotFound = 4,
  kStatusDuplicateKey = 5,
  kStatusInvalidKeyNumber = 6,
  kStatusEndOfFile = 9,  // no record: the file is empty
  kStatusInvalidFileName = 11,
  kStatusFileNotFound = 12,
  kStatusDataBufferTooShort = 22,
  kStatusNotDataFile = 30,  // not a data file of this format, or a format version not known
  kStatusDirectoryError = 35,
  kStatusCorruptRecord = 54,  // reported as a corrupt data file, as status 2 is
  kStatusFileTableFull = 86,
  kStatusPermissionError = 94,
  // The stand-in's own: the system would not open the file for another reason (a loop of
  // symbolic links, a name too long, a device that does not answer, too many files open). The
  // published list has no value for it, and 2 would call an unharmed file corrupt.
  kStatusOpenFailed = 1000,
};
