// The console's held standard output under stop signals, one scenario per run, for
// held_output_test.cpp: it names the scenario as the first argument and looks at what reaches
// standard output and standard error, and how the process ends.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "console/console_output.h"

namespace {

// A signal that comes while output is held waits for the hand-on, then ends the process.
int WhileHeld() {
  HoldStandardOutput();
  printf("held line\n");
  raise(SIGTERM);
  fprintf(stderr, "after the signal\n");
  HandOnStandardOutput();
  fprintf(stderr, "not reached\n");
  return 0;
}

// Once handed on, nothing waits: a signal ends the process at once.
int AfterHandOn() {
  HoldStandardOutput();
  printf("handed on\n");
  HandOnStandardOutput();
  raise(SIGINT);
  fprintf(stderr, "not reached\n");
  return 0;
}

// Held to the end: the text goes out at exit, and the signal that waited ends the process.
int HeldToTheEnd() {
  HoldStandardOutput();
  printf("held to the end\n");
  raise(SIGHUP);
  return 3;
}

// A signal the caller ignores stays ignored.
int Ignored() {
  signal(SIGHUP, SIG_IGN);
  HoldStandardOutput();
  printf("held\n");
  raise(SIGHUP);
  HandOnStandardOutput();
  raise(SIGHUP);
  printf("still running\n");
  return 0;
}

// A trace line goes out at once, and leaves a hold around it in place.
int Trace() {
  PrintTrace("Op: 0 ");
  HoldStandardOutput();
  printf("held\n");
  PrintTrace("Status: 0\n");
  raise(SIGTERM);
  fprintf(stderr, "still held\n");
  HandOnStandardOutput();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  struct Scenario {
    const char* name;
    int (*run)();
  };
  const Scenario kScenarios[] = {{"while-held", WhileHeld},
                                 {"after-hand-on", AfterHandOn},
                                 {"held-to-the-end", HeldToTheEnd},
                                 {"ignored", Ignored},
                                 {"trace", Trace}};
  for (const Scenario& scenario : kScenarios) {
    if (argc == 2 && strcmp(argv[1], scenario.name) == 0) return scenario.run();
  }
  fprintf(stderr, "usage: held_output_probe SCENARIO\n");
  return 2;
}
