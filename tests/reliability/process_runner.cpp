/*
 * Starts a group of programs as child processes that each wait at a shared gate pipe until the
 * parent has forked all of them, then exec at once. The parent reads every child's stdout and
 * stderr pipes with poll until they reach end-of-file or a deadline, then reaps each child and
 * kills with SIGKILL any still running at that deadline. StartTogether fills the RunGroup's pipes
 * so that pipes[i] belongs to runs[i]; FinishTogether must follow it and empties pipes again.
 * RunTogether and RunProgram chain the two, and the path functions read an environment variable
 * with a built-in fallback.
 */
#include "tests/reliability/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// In the child: wait at the gate until the parent has started every run, then exec.
[[noreturn]] void BecomeProgram(const ProgramRun& run, int gateRead, int stdoutWrite,
                                int stderrWrite) {
  char go;
  // Only the end-of-file that comes once every write end is closed ends this wait; the read is
  // retried only when a signal interrupts it.
  while (read(gateRead, &go, 1) < 0 && errno == EINTR) {
  }
  int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, STDIN_FILENO);
  // dup2 clears close-on-exec on the new descriptor, so the duplicate survives execv while the
  // O_CLOEXEC originals close.
  dup2(stderrWrite, STDERR_FILENO);
  if (run.discardStdout) {
    dup2(devNull, STDOUT_FILENO);
  } else if (run.stdoutTo == ProgramRun::Stdout::kSharedWithStderr) {
    dup2(stderrWrite, STDOUT_FILENO);
  } else if (run.stdoutTo == ProgramRun::Stdout::kFile) {
    int file = open(run.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 tells the parent the stdout file could not be set up, before any exec.
    if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
  } else if (run.stdoutTo == ProgramRun::Stdout::kClosed) {
    close(STDOUT_FILENO);
  } else {
    dup2(stdoutWrite, STDOUT_FILENO);  // kPipe, and kReaderGone, whose reader the parent closed
  }
  // If /dev/null landed on descriptor 0, 1 or 2, it is now that standard stream and must stay
  // open.
  if (devNull > STDERR_FILENO) close(devNull);
  std::vector<char*> argv;
  for (const std::string& argument : run.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // execv takes argv[0] as the path itself, with no PATH search.
  execv(argv[0], argv.data());
  // Reached only when exec fails; the reason goes into the stderr pipe and the parent sees exit
  // 127.
  dprintf(STDERR_FILENO, "cannot run %s: %s\n", argv[0], strerror(errno));
  _exit(127);
}

// Returns false when a pipe or the fork fails; the run then keeps started false and its pipes stay
// -1, so FinishTogether neither watches nor reaps it.
bool StartRun(ProgramRun* run, int gateRead, int gateWrite, ChildPipes* pipes) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Each child drops its copy of the gate's write end, or its own read would never see
    // end-of-file.
    close(gateWrite);
    BecomeProgram(*run, gateRead, out[1], err[1]);
  }
  // The parent keeps only read ends, so they reach end-of-file once the child and its program
  // close theirs.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return false;
  }
  run->pid = pid;
  run->started = true;
  // The child already holds the write end; closing the only read end here leaves that pipe with no
  // reader.
  if (run->stdoutTo == ProgramRun::Stdout::kReaderGone) {
    close(out[0]);
    out[0] = -1;
  }
  pipes->stdoutRead = out[0];
  pipes->stderrRead = err[0];
  return true;
}

// Reads what is there; closes the pipe at its end.
void Drain(int* fd, std::string* into) {
  char chunk[65536];
  ssize_t got = read(*fd, chunk, sizeof chunk);
  if (got > 0) {
    into->append(chunk, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(*fd);
    *fd = -1;
  }
}

void CollectOutput(std::vector<ProgramRun>* runs, std::vector<ChildPipes>* pipes, double deadline) {
  for (;;) {
    std::vector<pollfd> watched;
    // Parallel to watched: entry w says which run, and which of its two pipes, descriptor w
    // belongs to.
    std::vector<std::pair<size_t, bool>> owners;  // run index, true for stdout
    for (size_t i = 0; i < pipes->size(); ++i) {
      if ((*pipes)[i].stdoutRead >= 0) {
        watched.push_back({(*pipes)[i].stdoutRead, POLLIN, 0});
        owners.emplace_back(i, true);
      }
      if ((*pipes)[i].stderrRead >= 0) {
        watched.push_back({(*pipes)[i].stderrRead, POLLIN, 0});
        owners.emplace_back(i, false);
      }
    }
    // Returns once every pipe is closed, the deadline has passed, or poll fails for a reason other
    // than a signal.
    if (watched.empty()) return;
    double left = deadline - NowSeconds();
    if (left <= 0) return;
    // The added millisecond rounds up, so 0.0004 s left waits 1 ms instead of returning just short
    // of the deadline.
    int ready = poll(watched.data(), watched.size(), static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno != EINTR) return;
    for (size_t w = 0; w < watched.size(); ++w) {
      if (watched[w].revents == 0) continue;
      ChildPipes& child = (*pipes)[owners[w].first];
      ProgramRun& run = (*runs)[owners[w].first];
      if (owners[w].second) {
        Drain(&child.stdoutRead, &run.stdoutText);
      } else {
        Drain(&child.stderrRead, &run.stderrText);
      }
    }
  }
}

void Reap(ProgramRun* run, double deadline) {
  int status = 0;
  for (;;) {
    // A child that has already ended is collected before the deadline check, so it is never marked
    // timedOut.
    pid_t done = waitpid(run->pid, &status, WNOHANG);
    if (done == run->pid) break;
    if (done < 0 && errno != EINTR) return;
    // SIGKILL is sent once; the loop keeps polling every 2 ms until the killed child can be
    // collected.
    if (NowSeconds() >= deadline && !run->timedOut) {
      run->timedOut = true;
      kill(run->pid, SIGKILL);
    }
    usleep(2000);
  }
  // A timed-out run keeps exited false and signalNumber 0 even though SIGKILL ended it.
  if (run->timedOut) return;
  if (WIFEXITED(status)) {
    run->exited = true;
    run->exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run->signalNumber = WTERMSIG(status);
  }
}

}  // namespace

void StartTogether(RunGroup* group) {
  int gate[2];
  // If the gate cannot be made, no run starts and pipes stays empty.
  if (pipe2(gate, O_CLOEXEC) != 0) return;
  group->pipes.assign(group->runs.size(), ChildPipes{});
  for (size_t i = 0; i < group->runs.size(); ++i) {
    // A run that fails to start is left with started false; the others still go.
    StartRun(&group->runs[i], gate[0], gate[1], &group->pipes[i]);
  }
  close(gate[0]);
  close(gate[1]);  // every child reads end-of-file at the gate and goes
}

// One deadline covers both collecting output and reaping, so output that runs to the deadline
// leaves Reap to kill at once.
void FinishTogether(RunGroup* group, double timeoutSeconds) {
  double deadline = NowSeconds() + timeoutSeconds;
  CollectOutput(&group->runs, &group->pipes, deadline);
  for (ChildPipes& child : group->pipes) {
    if (child.stdoutRead >= 0) close(child.stdoutRead);
    if (child.stderrRead >= 0) close(child.stderrRead);
  }
  group->pipes.clear();
  for (ProgramRun& run : group->runs) {
    if (run.started) Reap(&run, deadline);
  }
}

void RunTogether(std::vector<ProgramRun>* runs, double timeoutSeconds) {
  RunGroup group;
  // Swapping moves the runs in and back out without copying, and keeps their order.
  group.runs.swap(*runs);
  StartTogether(&group);
  FinishTogether(&group, timeoutSeconds);
  runs->swap(group.runs);
}

ProgramRun RunProgram(const std::vector<std::string>& arguments, double timeoutSeconds,
                      bool discardStdout) {
  std::vector<ProgramRun> runs(1);
  runs[0].arguments = arguments;
  runs[0].discardStdout = discardStdout;
  RunTogether(&runs, timeoutSeconds);
  return runs[0];
}

std::string DescribeEnd(const ProgramRun& run) {
  if (!run.started) return "not started";
  if (run.timedOut) return "timed out";
  // timedOut is checked first because a killed run carries no exit status or signal.
  if (run.exited) return "exit " + std::to_string(run.exitStatus);
  return "signal " + std::to_string(run.signalNumber);
}

namespace {

// An empty variable counts as unset.
std::string FromEnvironment(const char* variable, const char* builtIn) {
  const char* value = getenv(variable);
  return value != nullptr && value[0] != '\0' ? value : builtIn;
}

}  // namespace

std::string ZorbinelPath() {
  return FromEnvironment("ZORBINEL_BIN", ZORBINEL_BIN_DEFAULT);
}

std::string MkfilePath() {
  return FromEnvironment("ZORBINEL_MKFILE_BIN", ZORBINEL_MKFILE_BIN_DEFAULT);
}

std::string RegressionsDirectory() {
  return FromEnvironment("ZORBINEL_REGRESSIONS_DIR", ZORBINEL_REGRESSIONS_DIR_DEFAULT);
}

std::string FuzzCorpusDirectory() {
  return FromEnvironment("ZORBINEL_FUZZ_CORPUS_DIR", ZORBINEL_FUZZ_CORPUS_DIR_DEFAULT);
}
