// Holds back what this process writes to standard error for a while, so that rank 0 can report
// each distinct failure of the clients once instead of once per client.
#pragma once

#include <string>

struct ErrorCapture {
  int savedDescriptor = -1;
  int captureDescriptor = -1;
};

// From here on, standard error goes to a temporary file. False (and nothing changed) when that
// cannot be arranged; the text is then written as usual.
bool BeginErrorCapture(ErrorCapture* capture);

// Restores standard error and hands back what was written to it meanwhile.
std::string EndErrorCapture(ErrorCapture* capture);
