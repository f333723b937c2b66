#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// This process's environment with the command's additions, which replace entries of the
// same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& additions) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& addition : additions) replaced = replaced || NameOf(addition) == name;
    if (!replaced) entries.push_back(*entry);
  }
  entries.insert(entries.end(), additions.begin(), additions.end());
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>* texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts->size() + 1);
  for (std::string& text : *texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child needs, made before the fork: nothing is allocated after it.
struct ChildPlan {
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int gateRead = -1;
  int gateWrite = -1;
  int stdinRead = -1;  // -1 for each: /dev/null
  int stdoutWrite = -1;
  int stderrWrite = -1;
};

// In the child: lead a process group of its own, wait at the gate until every process of the
// group has been forked, then exec.
[[noreturn]] void BecomeProgram(const Command& command, ChildPlan* plan) {
  setpgid(0, 0);
  close(plan->gateWrite);
  char go;
  while (read(plan->gateRead, &go, 1) < 0 && errno == EINTR) {
  }
  // Programs start with the signal handling a shell gives them, whatever the test's is.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int in = plan->stdinRead >= 0 ? plan->stdinRead : devNull;
  int out = plan->stdoutWrite >= 0 ? plan->stdoutWrite : devNull;
  int err = plan->stderrWrite >= 0 ? plan->stderrWrite : devNull;
  if (devNull < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
  if (command.stdoutTo == Stdout::kFile) {
    out = open(command.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
      dprintf(STDERR_FILENO, "cannot open %s: %s\n", command.stdoutFile.c_str(), strerror(errno));
      _exit(126);
    }
  }
  if (command.stdoutTo == Stdout::kClosed) {
    close(STDOUT_FILENO);
  } else if (dup2(out, STDOUT_FILENO) < 0) {
    _exit(126);
  }
  if (!command.workDir.empty() && chdir(command.workDir.c_str()) != 0) {
    dprintf(STDERR_FILENO, "cannot enter %s: %s\n", command.workDir.c_str(), strerror(errno));
    _exit(126);
  }
  execvpe(plan->argv[0], plan->argv.data(), plan->envp.data());
  dprintf(STDERR_FILENO, "cannot run %s: %s\n", plan->argv[0], strerror(errno));
  _exit(127);
}

bool MakePipe(int ends[2]) {
  return pipe2(ends, O_CLOEXEC) == 0;
}

// A pseudo-terminal as a pipe: ends[0] reads what is written to ends[1]. Raw mode, so that no
// line end is widened on its way through.
bool MakeTerminal(int ends[2]) {
  int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0 ||
      ptsname_r(controller, name, sizeof name) != 0) {
    if (controller >= 0) close(controller);
    return false;
  }
  int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (terminal < 0 || tcgetattr(terminal, &settings) != 0) {
    if (terminal >= 0) close(terminal);
    close(controller);
    return false;
  }
  cfmakeraw(&settings);
  tcsetattr(terminal, TCSANOW, &settings);
  ends[0] = controller;
  ends[1] = terminal;
  return true;
}

// Forks one process; it waits at the gate. false (and nothing left open) when it cannot.
bool Fork(RunningProcess* process, int gateRead, int gateWrite) {
  const Command& command = process->command;
  ChildPlan plan;
  plan.words = Words(command.launcher);
  plan.words.insert(plan.words.end(), command.argv.begin(), command.argv.end());
  if (plan.words.empty()) return false;
  plan.environment = ChildEnvironment(command.environment);
  plan.argv = Pointers(&plan.words);
  plan.envp = Pointers(&plan.environment);
  plan.gateRead = gateRead;
  plan.gateWrite = gateWrite;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  bool stdoutPiped = command.stdoutTo == Stdout::kCaptured ||
                     command.stdoutTo == Stdout::kWithStderr ||
                     command.stdoutTo == Stdout::kReaderGone;
  bool merged = command.stdoutTo == Stdout::kWithStderr;
  bool piped = (!command.inputPipe || MakePipe(in)) && (!stdoutPiped || MakePipe(out)) &&
               (merged || (command.stderrTerminal ? MakeTerminal(err) : MakePipe(err)));
  plan.stdinRead = in[0];
  plan.stdoutWrite = out[1];
  plan.stderrWrite = merged ? out[1] : err[1];
  pid_t pid = piped ? fork() : -1;
  if (pid == 0) BecomeProgram(command, &plan);
  CloseFd(&in[0]);
  CloseFd(&out[1]);
  CloseFd(&err[1]);
  // Before the gate opens: the program finds its reader gone from its first write.
  if (command.stdoutTo == Stdout::kReaderGone) CloseFd(&out[0]);
  if (pid < 0) {
    CloseFd(&in[1]);
    CloseFd(&out[0]);
    CloseFd(&err[0]);
    return false;
  }
  setpgid(pid, pid);  // as the child does, so that the group exists whichever runs first
  process->pid = pid;
  process->stdinWrite = in[1];
  process->stdoutRead = out[0];
  process->stderrRead = err[0];
  process->result.started = true;
  return true;
}

void KillGroup(RunningProcess* process) {
  if (kill(-process->pid, SIGKILL) != 0) kill(process->pid, SIGKILL);
  process->result.timedOut = true;
  CloseFd(&process->stdoutRead);
  CloseFd(&process->stderrRead);
}

// Reads what one pipe holds; closes it at its end (for a terminal, EIO once the program's side
// is closed).
void Drain(int* fd, std::string* into) {
  char chunk[65536];
  ssize_t got = read(*fd, chunk, sizeof chunk);
  if (got > 0) {
    into->append(chunk, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    CloseFd(fd);
  }
}

// One wait for output from the processes given (all when `only` is negative), reading what
// came; kills the ones past their timeout. false when none has output left to wait for.
bool PollOnce(StartedProcesses* group, long only) {
  std::vector<pollfd> watched;
  std::vector<std::pair<size_t, bool>> owners;  // process index, true for standard output
  double nearest = 0;
  double now = NowSeconds();
  for (size_t i = 0; i < group->processes.size(); ++i) {
    RunningProcess& process = group->processes[i];
    if (only >= 0 && i != static_cast<size_t>(only)) continue;
    if (process.stdoutRead < 0 && process.stderrRead < 0) continue;
    if (now >= process.deadline) {
      KillGroup(&process);
      continue;
    }
    if (process.stdoutRead >= 0) {
      watched.push_back({process.stdoutRead, POLLIN, 0});
      owners.emplace_back(i, true);
    }
    if (process.stderrRead >= 0) {
      watched.push_back({process.stderrRead, POLLIN, 0});
      owners.emplace_back(i, false);
    }
    if (nearest == 0 || process.deadline < nearest) nearest = process.deadline;
  }
  if (watched.empty()) return false;
  // Waits of at most a second, so that a timeout of any length cannot overflow.
  int waitMs = nearest - now < 1 ? static_cast<int>((nearest - now) * 1000) + 1 : 1000;
  if (poll(watched.data(), watched.size(), waitMs) < 0) return errno == EINTR;
  for (size_t w = 0; w < watched.size(); ++w) {
    if (watched[w].revents == 0) continue;
    RunningProcess& process = group->processes[owners[w].first];
    if (owners[w].second) {
      Drain(&process.stdoutRead, &process.result.out);
    } else {
      Drain(&process.stderrRead, &process.result.err);
    }
  }
  return true;
}

void Reap(RunningProcess* process) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(process->pid, &status, WNOHANG);
    if (done == process->pid) break;
    if (done < 0 && errno != EINTR) {
      process->reaped = true;  // nothing left to wait for
      return;
    }
    if (done == 0 && NowSeconds() >= process->deadline && !process->result.timedOut) {
      KillGroup(process);
    }
    usleep(1000);
  }
  process->reaped = true;
  if (process->result.timedOut) return;
  if (WIFEXITED(status)) {
    process->result.exited = true;
    process->result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    process->result.signalNumber = WTERMSIG(status);
  }
}

}  // namespace

StartedProcesses StartTogether(const std::vector<Command>& commands) {
  StartedProcesses group;
  group.processes.resize(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) group.processes[i].command = commands[i];
  int gate[2];
  if (!MakePipe(gate)) return group;
  for (RunningProcess& process : group.processes) Fork(&process, gate[0], gate[1]);
  close(gate[0]);
  close(gate[1]);  // every child reads the end of the gate pipe and goes
  double now = NowSeconds();
  for (RunningProcess& process : group.processes) {
    process.deadline = now + process.command.timeoutSeconds;
  }
  return group;
}

namespace {

bool Await(StartedProcesses* group, size_t index, const std::string& text, bool fromStderr) {
  RunningProcess& process = group->processes.at(index);
  const std::string& seen = fromStderr ? process.result.err : process.result.out;
  const int& fd = fromStderr ? process.stderrRead : process.stdoutRead;
  while (seen.find(text) == std::string::npos) {
    if (fd < 0 || !PollOnce(group, static_cast<long>(index))) break;
  }
  return seen.find(text) != std::string::npos;
}

}  // namespace

bool AwaitOutput(StartedProcesses* group, size_t index, const std::string& text) {
  return Await(group, index, text, false);
}

bool AwaitErrorOutput(StartedProcesses* group, size_t index, const std::string& text) {
  return Await(group, index, text, true);
}

void EndInput(StartedProcesses* group, size_t index) {
  CloseFd(&group->processes.at(index).stdinWrite);
}

std::vector<ProcessResult> FinishTogether(StartedProcesses* group) {
  for (RunningProcess& process : group->processes) CloseFd(&process.stdinWrite);
  while (PollOnce(group, -1)) {
  }
  std::vector<ProcessResult> results;
  for (RunningProcess& process : group->processes) {
    if (process.result.started) Reap(&process);
    results.push_back(process.result);
  }
  return results;
}

std::vector<ProcessResult> RunTogether(const std::vector<Command>& commands) {
  StartedProcesses group = StartTogether(commands);
  return FinishTogether(&group);
}

Command MakeCommand(const std::vector<std::string>& argv, double timeoutSeconds) {
  Command command;
  command.argv = argv;
  command.timeoutSeconds = timeoutSeconds;
  return command;
}

StartedProcesses::~StartedProcesses() {
  for (RunningProcess& process : processes) {
    CloseFd(&process.stdinWrite);
    if (!process.result.started || process.reaped) continue;
    KillGroup(&process);
    while (waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

ProcessResult RunProcess(const Command& command) {
  return RunTogether({command})[0];
}

std::string DescribeEnd(const ProcessResult& result) {
  if (!result.started) return "not started";
  if (result.timedOut) return "timed out";
  if (result.exited) return "exit " + std::to_string(result.exitStatus);
  return "signal " + std::to_string(result.signalNumber);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}
