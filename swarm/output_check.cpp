#include "swarm/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/platform.h"
#include "swarm/hlog_writer.h"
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

// The interval log is made the same way, with a second temporary file for its tagged lines.
bool HlogWritable(const std::string& name) {
  HlogWriter writer;
  int error = IsDirectory(name) ? EISDIR : 0;
  if (error == 0 && OpenHlog(&writer, name, "zorbinel-swarm", 0.0)) DiscardHlog(&writer);
  if (error == 0) error = writer.error;
  if (error == 0) return true;
  fprintf(stderr, "zorbinel-swarm: cannot write %s: %s\n", name.c_str(), strerror(error));
  return false;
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
  bool hlogWritable = options.hlogFile.empty() || HlogWritable(options.hlogFile);
  if (!(writable && logWritable && hlogWritable)) fflush(stderr);
  return writable && logWritable && hlogWritable;
}
