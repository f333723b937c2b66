// Console output that every layer shares. Standard output is buffered when it goes to a file
// or a pipe and standard error is not; messages go out in the order the program wrote them
// all the same, and a write to standard output that fails is not lost in silence.
#pragma once

// Writes a message to standard error, after handing on what standard output holds, so that
// both streams sent into one file keep the program's order. Nothing is flushed while nothing
// goes to standard error: the timed loop pays nothing for it.
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands on what standard output still holds. Returns 0 when every write to standard output
// succeeded, else the error number of the first failure seen (EIO when none was kept).
int FinishStandardOutput();
