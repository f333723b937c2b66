// Console output that every layer shares. Standard output is buffered when it goes to a file
// or a pipe and standard error is not; messages go out in the order the program wrote them
// all the same, and a write to standard output that fails is not lost in silence.
#pragma once

#include <cstddef>

// Where the messages of PrintError go. The default sink writes to standard error, after
// handing on what standard output holds; a program may collect them instead, as
// zorbinel-swarm does while its clients set up, to report each distinct text once.
struct MessageSink {
  void (*write)(void* context, const char* text, size_t length);
  void* context;
};

// The sink that writes to standard error.
MessageSink StandardErrorSink();

// Sends every message from here on to sink, and returns the sink it replaces.
MessageSink SetMessageSink(MessageSink sink);

// Formats a message and hands it to the sink. Nothing is flushed or formatted while no message
// is written: the timed loop pays nothing for it.
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands on what standard output still holds. Returns 0 when every write to standard output
// succeeded, else the error number of the first failure seen (EIO when none was kept).
int FinishStandardOutput();
