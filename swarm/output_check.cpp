#include "swarm/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/platform.h"
#include "swarm/host_facts.h"
#include "swarm/json_report.h"

namespace {

// The document is written under a temporary name in its folder and renamed, so both must work:
// the temporary file is made and removed, and the name must not be a folder.
bool JsonWritable(const std::string& name) {
  if (IsDirectory(name)) {
    fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(EISDIR));
    return false;
  }
  std::string temporary = TemporaryJsonName(name);
  FILE* file = fopen(temporary.c_str(), "wbx");
  if (file == nullptr) {
    fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(errno));
    return false;
  }
  fclose(file);
  remove(temporary.c_str());
  return true;
}

// The log is opened as each line is appended to it; a log that was not there is removed again.
bool LogWritable(const std::string& name) {
  bool existed = Exists(name);
  FILE* log = OpenLogForAppend(name.c_str());
  if (log == nullptr) {
    int error = errno;
    fprintf(stderr, "zorbinel-swarm: cannot append to the results log %s: %s\n", name.c_str(),
            strerror(error));
    return false;
  }
  fclose(log);
  if (!existed) remove(name.c_str());
  return true;
}

}  // namespace

bool OutputsWritable(const SwarmOptions& options) {
  bool writable = options.jsonFile.empty() || JsonWritable(options.jsonFile);
  bool logWritable = options.logFile.empty() || LogWritable(options.logFile);
  if (!(writable && logWritable)) fflush(stderr);
  return writable && logWritable;
}
