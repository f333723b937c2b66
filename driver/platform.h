// The driver's few needs of the operating system. One file per platform fills them
// (platform_posix.cpp, platform_windows.cpp); nothing else in the driver knows the platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// Readies the standard streams before anything is written: a stream that the caller closed
// keeps its place, so no file opened later takes it and receives console output, and writes
// to a reader that went away fail (and are reported) instead of ending the process.
void PrepareStandardStreams();

// Nanoseconds of the monotonic clock, from an arbitrary origin; never steps back. The one
// reading of time that every program of the project measures with.
int64_t MonotonicNs();

// The run clock: whole milliseconds of the monotonic clock since the process started.
int64_t RunClockMs();

// The wall-clock time now: whole seconds, and the milliseconds within that second. It is the
// wall-clock time at start-up advanced by the run clock, so that two readings lie exactly as
// far apart as the run clock says, whatever the system clock does meanwhile.
void WallClockNow(time_t* seconds, unsigned short* milliseconds);

// `seconds` broken down as local time; false when it cannot be converted.
bool ToLocalTime(time_t seconds, struct tm* local);

// Opens the results log to append text, creating it when missing; null when it does not open.
// Every write lands at the end of the file in one piece, so runs may share one log.
FILE* OpenLogForAppend(const char* name);

// Operating-system file access of test types 11 and 12: open an existing file for reading
// only, read at the current position, close.
using OsFileHandle = intptr_t;
constexpr OsFileHandle kInvalidOsFile = -1;

OsFileHandle OsOpenForReading(const char* name);  // kInvalidOsFile when it does not open
void OsRead(OsFileHandle file, void* buffer, unsigned long count);
void OsClose(OsFileHandle file);
