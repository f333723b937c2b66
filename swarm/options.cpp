#include "swarm/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>
#include <string>

#include "driver/test_types.h"
#include "engine/engine_request.h"
#include "zorbinel/version.h"

namespace {

constexpr size_t kMaxDataFileNameLength = kFileNameSize - 1;
constexpr int kMaxSeconds = 1000000;

// The test types that have an iteration, as zorbinel numbers them.
std::vector<int> RunnableTypes() {
  std::vector<int> types;
  for (int number = 0; number < kTestTypeCount; ++number) {
    const TestType* type = FindTestType(number);
    if (type != nullptr && type->batch != nullptr) types.push_back(number);
  }
  return types;
}

// "1 open-close, 2 step-first, ...": the runnable types by number and short name.
std::string TypeList() {
  std::string list;
  for (int number : RunnableTypes()) {
    if (!list.empty()) list += ", ";
    list += std::to_string(number) + " " + FindTestType(number)->shortName;
  }
  return list;
}

// A type given by its short name becomes its number; a number is left to the check of the
// numbers. Returns what is wrong with the value, or nothing.
std::string NumberOfNamedType(std::string& value) {
  const TestType* type = FindTestTypeByShortName(value.c_str());
  if (type != nullptr) {
    value = std::to_string(type->number);
    return std::string();
  }
  bool number = !value.empty() && (isdigit(static_cast<unsigned char>(value[0])) != 0 ||
                                   value[0] == '-' || value[0] == '+');
  return number ? std::string() : value + " is neither the number nor the name of a test type";
}

void BuildApp(CLI::App* app, SwarmOptions* options) {
  app->description(
      "Runs one zorbinel test type against one data file from every MPI rank at once (one rank "
      "is one client) and reports the aggregate rate, each client's rate and the merged "
      "per-iteration latency percentiles.");
  app->footer(
      "Launch: mpirun -np N [--hostfile FILE] zorbinel-swarm DATAFILE [options]\n"
      "Without mpirun it runs as one client. Exit status: 0 when every run completed, 1 when a "
      "client could not set up or stopped a run or a result could not be written, 2 for a bad "
      "command line.");
  app->add_option("DATAFILE", options->dataFile, "The data file, under the same path on every host")
      ->required();
  app->add_option("-t,--type", options->testType,
                  "Test type, numbered as zorbinel's /T or by its name: " + TypeList())
      ->transform(CLI::Validator(NumberOfNamedType, "", "short name"))
      ->check(CLI::IsMember(RunnableTypes()))
      ->capture_default_str();
  app->add_option("-s,--seconds", options->seconds, "Run time of each run in seconds")
      ->check(CLI::Range(1, kMaxSeconds))
      ->capture_default_str();
  app->add_flag("--sweep", options->sweep,
                "Run with 1, 2, 4, 8 ... clients and then all of them, one run after another");
  app->add_option("--json", options->jsonFile, "Write every figure to this JSON document");
  app->add_option("--log", options->logFile,
                  "Append one line per run to this results log, as zorbinel's /L does");
  app->add_flag("--progress", options->progress,
                "Print the aggregate rate of the last second, once a second, on standard error");
  app->add_flag("--per-client", options->perClient,
                "Add a row per client (rank, host, iterations, seconds, rate)");
}

}  // namespace

ParseOutcome ParseSwarmOptions(int argc, char** argv, SwarmOptions* options, std::string* answer) {
  CLI::App app{"", "zorbinel-swarm"};
  BuildApp(&app, options);
  app.set_version_flag("--version", std::string("zorbinel-swarm ") + kZorbinelVersion,
                       "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *answer = app.help();
    return kParsedHelp;
  } catch (const CLI::CallForVersion& version) {
    *answer = std::string(version.what()) + "\n";
    return kParsedHelp;
  } catch (const CLI::ParseError& error) {
    *answer = std::string("zorbinel-swarm: ") + error.what() + "\n\n" + app.help();
    return kParsedBad;
  }
  if (options->dataFile.size() > kMaxDataFileNameLength) {
    *answer = "zorbinel-swarm: the data file name is longer than " +
              std::to_string(kMaxDataFileNameLength) + " characters.\n\n" + app.help();
    return kParsedBad;
  }
  return kParsedRun;
}

void ShowParseAnswer(ParseOutcome outcome, const std::string& answer) {
  if (outcome == kParsedRun) return;
  std::ostream& stream = outcome == kParsedHelp ? std::cout : std::cerr;
  stream << answer << std::flush;
}

int ExitStatusOf(ParseOutcome outcome) {
  return outcome == kParsedBad ? 2 : 0;
}
