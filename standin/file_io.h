// The stand-in engine's whole access to files. One file per platform fills it
// (file_io_posix.cpp, file_io_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// kOtherError: the system refused for another reason (a symbolic link loop, a name too long,
// a device error, too many open files); the file itself is not known to be damaged.
enum class FileOpenStatus { kOpened, kNotFound, kIsDirectory, kAccessDenied, kOtherError };

using EngineFile = intptr_t;

// Opens an existing file for reading only, shared with other readers, and learns its size in
// bytes in the same step (Open needs it, and asking again would cost a system call).
FileOpenStatus EngineFileOpen(const char* path, EngineFile* file, uint64_t* size);

// Reads exactly `count` bytes at `offset`; false on an I/O error or when the file ends first.
bool EngineFileReadAt(EngineFile file, uint64_t offset, void* buffer, size_t count);

// Reads up to `count` bytes at `offset`, fewer only where the file ends; false on an I/O
// error. `*got` is the number read.
bool EngineFileReadUpTo(EngineFile file, uint64_t offset, void* buffer, size_t count, size_t* got);

// Whether an open file is a directory. Some systems open a directory for reading as if it
// were a file; Open asks when the header cannot be read.
bool EngineFileIsDirectory(EngineFile file);

void EngineFileClose(EngineFile file);
