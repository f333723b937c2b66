// The few things zorbinel-mkfile needs of the operating system. One file per platform fills
// them (mkfile_platform_posix.cpp, mkfile_platform_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool StderrIsTerminal();

enum class TargetKind { kMissing, kRegularFile, kDirectory, kSpecialFile, kBrokenLink };

// What `path` names now, symbolic links followed. For a special file, `*what` says which
// kind ("a character device", "a FIFO", ...).
TargetKind KindOfTarget(const char* path, const char** what);

// The longest name (one path component) that `directory`'s file system takes.
size_t LongestName(const char* directory);

// Bytes that this process may still write in `directory`'s file system; false when the
// system cannot tell.
bool FreeSpace(const char* directory, uint64_t* bytes);

// A new file being written. Where the system allows it, it has no name until it is
// published, so that nothing, not even a kill, can leave a part of it behind; elsewhere it has
// a temporary name in the target's folder.
struct OutputFile {
  intptr_t handle = -1;
  bool unnamed = false;
  std::string directory;
  std::string temporaryPath;  // empty while the file has no name
};

// Write buffers start at a multiple of this many bytes, and writes are whole multiples of it
// at offsets that are: the system may then move them to the disk without a copy.
constexpr size_t kOutputAlignment = 4096;

// Opens a new, empty file in `directory`; false with errno telling why.
bool CreateOutputFile(const std::string& directory, OutputFile* file);

// Gives the file its full size of `bytes` at once where the system can, before any write;
// false with errno telling why when the space cannot be had (a full disk, a size limit).
bool ReserveOutputSpace(OutputFile* file, uint64_t bytes);

// Writes all `count` bytes at byte `offset` of the file; false with errno telling why.
// Several threads may write different parts at once. `bytes`, `offset` and `count` should be
// multiples of kOutputAlignment; other writes work too, perhaps more slowly.
bool WriteOutputAt(OutputFile* file, uint64_t offset, const void* bytes, size_t count);

// Pushes the file's bytes to the disk; false with errno telling why.
bool FlushToDisk(OutputFile* file);

enum class PublishStatus { kPublished, kTargetExists, kTargetNotRegular, kFailed };

// Gives the finished file its name `target`, replacing a regular file of that name only when
// `replace` is set (never anything else), and closes it. kFailed leaves errno telling why;
// then, as on every status but kPublished, the file is gone.
PublishStatus PublishFile(OutputFile* file, const char* target, bool replace);

// Closes and removes an unfinished file.
void DiscardOutputFile(OutputFile* file);

// A second thread, so that two parts of the file are made and written at once.
struct Worker {
  intptr_t handle = 0;
};

// Runs task(argument) on a thread of its own; false when no thread can be had (the caller then
// runs the task itself).
bool StartWorker(void (*task)(void*), void* argument, Worker* worker);
// Waits for the task to end.
void JoinWorker(Worker* worker);

// From now on an interrupt or termination signal removes the output file's temporary name,
// if it has one, and writes `message` to standard error before the process ends by that
// signal (and a file size limit makes writes fail rather than end the process). The text is
// copied. Signals that the caller set to be ignored stay ignored.
void RemoveOnInterrupt(const char* message);
// The file is published or removed: signals get back what they did before.
void StopRemovingOnInterrupt();

// Whether standard error holds a line not yet ended (the progress bar): the message of an
// interrupt then begins on a line of its own.
void MarkStderrLineOpen(bool open);
