/*
 * Fills in the host facts on Linux from /proc/cpuinfo, sysconf and uname, and answers questions
 * about names and the time with stat and localtime_r. Each function stands alone and keeps no
 * state.
 */
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "swarm/host_facts.h"

namespace {

// The first "model name" line of /proc/cpuinfo; "" where there is none (some architectures).
std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // compare(0, 10, ...) matches only lines that begin with the ten characters of "model name". A
    // shorter line compares unequal instead of throwing.
    if (line.compare(0, 10, "model name") != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t first = line.find_first_not_of(" \t", colon + 1);
    return first == std::string::npos ? std::string() : line.substr(first);
  }
  return std::string();
}

}  // namespace

HostFacts ThisHostFacts() {
  HostFacts facts;
  facts.cpuModel = CpuModel();
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when the count is unknown, and any count that is not positive becomes 0.
  facts.cores = cores > 0 ? cores : 0;
  utsname names{};
  if (uname(&names) == 0) {
    facts.kernel = std::string(names.sysname) + " " + names.release + " " + names.version;
  }
  return facts;
}

bool IsDirectory(const std::string& name) {
  struct stat facts {};
  return stat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool Exists(const std::string& name) {
  struct stat facts {};
  return stat(name.c_str(), &facts) == 0;
}

std::string LocalTimeText() {
  time_t now = time(nullptr);
  tm local{};
  char text[64] = {};
  if (localtime_r(&now, &local) == nullptr ||
      strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) {
    // If either step fails, the result is an empty string, never a partial stamp.
    return std::string();
  }
  std::string stamp(text);
  // strftime gives the offset as +hhmm; ISO 8601's extended form wants +hh:mm.
  if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");
  return stamp;
}
