// Console output that every layer shares. Standard output is buffered when it goes to a file
// or a pipe and standard error is not; messages go out in the order the program wrote them
// all the same, and a write to standard output that fails is not lost in silence.
//
// Nor is what was printed lost to an interrupt, termination or hang-up signal, which ends the
// process with the signal's own status: text waits in the buffer only while standard output
// is held, and a stop signal that comes meanwhile waits until it is handed on. A program holds
// it while it prints and hands it on before it waits (on the engine, a file, the batches of a
// run), so that a signal never waits long; the batches themselves pay nothing.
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

// From now on what is printed to standard output is held: a stop signal waits for it. Until
// the process exits, or the next HandOnStandardOutput.
void HoldStandardOutput();

// Hands on what standard output holds; stop signals act at once again, and one that came
// while it was held ends the process now.
void HandOnStandardOutput();

// Prints to standard output and hands it on at once, held meanwhile: a trace line reaches the
// file even when the run hangs in the call it names or is interrupted.
void PrintTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
