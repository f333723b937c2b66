/*
 * Reads zorbinel-swarm's command line with CLI11 into SwarmOptions and derives the plan the ranks
 * follow. BuildApp and AddLoadOptions declare every option with its checks, and validators such as
 * OneOf and NumberOfNamedType rewrite words into numbers before the option's variable receives
 * them. ParseSwarmOptions parses, then applies the checks that span several options, reading the
 * interval last because it depends on --seconds. It leaves the text to show in answer.
 * ClientCounts and TimeoutSeconds turn the options and the launch's size into the client counts to
 * run and the default timeout.
 */
#include "swarm/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "driver/test_types.h"
#include "engine/engine_request.h"
#include "swarm/file_pattern.h"
#include "swarm/timeline_format.h"
#include "zorbinel/version.h"

namespace {

// One short of kFileNameSize. DATAFILE is checked against this length after parsing.
constexpr size_t kMaxDataFileNameLength = kFileNameSize - 1;
constexpr int kMaxSeconds = 1000000;
constexpr int kMaxRepeat = 1000;
constexpr int kMaxTimeout = 100000000;
// Seconds added to the planned length of the runs to give the default --timeout.
constexpr int64_t kTimeoutMargin = 60;
constexpr int64_t kSecondNs = 1000000000;
constexpr double kMaxRate = 1e9;                  // a client's gap stays at least a nanosecond
constexpr double kMaxLatencyLimitMs = 3600000.0;  // an hour

// The test types that have an iteration, as zorbinel numbers them.
std::vector<int> RunnableTypes() {
  std::vector<int> types;
  // Only types with a batch can be run. Numbers go from 0 up to kTestTypeCount, as zorbinel
  // numbers them.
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
    // FindTestType cannot return null here, since every number came from RunnableTypes.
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
  // Anything that starts like a number passes untouched, so 99 or -3 reach the IsMember check in
  // BuildApp, which rejects any number that is not runnable.
  bool number = !value.empty() && (isdigit(static_cast<unsigned char>(value[0])) != 0 ||
                                   value[0] == '-' || value[0] == '+');
  return number ? std::string() : value + " is neither the number nor the name of a test type";
}

// The interval in whole nanoseconds from its text (seconds, a decimal); what is wrong with it,
// or nothing. It must be at least a microsecond, no longer than a run, and leave a run no more
// intervals than a timeline holds.
std::string ReadInterval(const std::string& text, const SwarmOptions& options,
                         int64_t* intervalNs) {
  std::string given = "--interval " + text;
  std::string notANumber = given + ": the interval must be a number of seconds, such as 1 or 0.5";
  // Without this, strtod would parse nothing yet leave end on the terminator, and the text would
  // be reported as 0 seconds.
  if (text.empty()) return notANumber;
  char* end = nullptr;
  double seconds = strtod(text.c_str(), &end);
  // Trailing characters, as in 1s, are refused, and so is overflow to infinity, as in 1e400.
  if (*end != '\0' || !std::isfinite(seconds)) return notANumber;
  if (seconds <= 0.0) return given + ": the interval must be longer than 0 seconds";
  // options.seconds is already parsed here, because ReadInterval runs only after app.parse.
  if (seconds > options.seconds) {
    return given + ": the interval must not be longer than a run (--seconds " +
           std::to_string(options.seconds) + ")";
  }
  *intervalNs = static_cast<int64_t>(std::llround(seconds * 1e9));
  // Rounding comes first, so 0.0000004 becomes 400 ns and is refused here even though it is above
  // 0, while 0.5 becomes 500000000 ns.
  if (*intervalNs < 1000) return given + ": the interval must be at least 0.000001 seconds";
  // The run length is widened to 64 bits before multiplying, because 1000000 seconds are 1e15 ns,
  // beyond an int.
  TimelineGrid grid{*intervalNs, static_cast<int64_t>(options.seconds) * kSecondNs};
  if (CheckGrid(grid) != kTimelineOk) {
    return given + ": a run of " + std::to_string(options.seconds) +
           " seconds would have more than " + std::to_string(kMaxTimelineIntervals) + " intervals";
  }
  return std::string();
}

// A number above 0 and at most `highest`, as a check of an option's text.
CLI::Validator PositiveUpTo(double highest) {
  return CLI::Validator(
      [highest](std::string& value) -> std::string {
        char* end = nullptr;
        double number = strtod(value.c_str(), &end);
        // An end left at the start catches empty and non-numeric text. A character after the
        // number, or a non-finite value, fails too.
        if (end == value.c_str() || *end != '\0' || !std::isfinite(number)) {
          return value + " is not a number";
        }
        if (number <= 0.0 || number > highest) {
          char bound[32];
          // The bound is printed as a whole number, so 1e9 reads 1000000000.
          snprintf(bound, sizeof bound, "%.0f", highest);
          return value + " is not above 0 and at most " + bound;
        }
        return std::string();
      },
      "", "");
}

// One of a few words, each standing for a number: the word becomes its number.
CLI::Validator OneOf(const std::vector<std::pair<std::string, int>>& words) {
  std::string list;
  // The list of words is built once, for example "auto, op, batch", for the error text.
  for (const auto& word : words) list += (list.empty() ? "" : ", ") + word.first;
  return CLI::Validator(
      [words, list](std::string& value) -> std::string {
        for (const auto& word : words) {
          // Matching is exact and case-sensitive. The word is replaced by its number's text, so
          // the option's integer receives a number.
          if (value != word.first) continue;
          value = std::to_string(word.second);
          return std::string();
        }
        return value + " is not one of " + list;
      },
      "", "");
}

void AddLoadOptions(CLI::App* app, SwarmOptions* options) {
  app->add_option("--latency", options->latency,
                  "How a run as fast as it goes times its iterations: op (each one), batch "
                  "(each batch, divided by its size) or auto (op when a clock reading costs at "
                  "most 2 % of an iteration, found in a short trial before the runs)")
      ->transform(OneOf({{"auto", kLatencyAuto}, {"op", kLatencyOp}, {"batch", kLatencyBatch}}))
      ->type_name("op|batch|auto")
      ->default_str("auto");
  CLI::Option* rate =
      app->add_option("--rate", options->rate,
                      "A fixed rate: this many iterations per second in total, shared evenly by "
                      "the clients of each run; each iteration's latency counts from its "
                      "scheduled start, so a stall counts against every iteration it holds up")
          ->check(PositiveUpTo(kMaxRate))
          ->type_name("R");
  // Both --arrivals and --seed need --rate, so CLI11 refuses either one given without it.
  app->add_option("--arrivals", options->poisson,
                  "With --rate: even (evenly spaced starts) or poisson (exponential gaps from "
                  "a generator seeded with --seed and the rank)")
      ->transform(OneOf({{"even", 0}, {"poisson", 1}}))
      ->type_name("even|poisson")
      ->default_str("even")
      ->needs(rate);
  app->add_option("--seed", options->seed, "With --arrivals poisson: the generator's seed")
      ->capture_default_str()
      ->needs(rate);
  app->add_option("--latency-limit", options->latencyLimitMs,
                  "Count the iterations that take longer than this many milliseconds (late); "
                  "with --rate, also skip and count those already later than this when their "
                  "turn comes (skipped)")
      ->check(PositiveUpTo(kMaxLatencyLimitMs))
      ->type_name("MS");
  // Unlike --seconds, 0 is allowed here, and TimeoutSeconds adds whatever is given to each run's
  // length.
  app->add_option("--warmup", options->warmup,
                  "Seconds that every client of a run runs together before the measured part, "
                  "left out of every figure")
      ->check(CLI::Range(0, kMaxSeconds))
      ->type_name("S")
      ->capture_default_str();
}

void BuildApp(CLI::App* app, SwarmOptions* options, std::string* intervalText) {
  app->description(
      "Runs one zorbinel test type against one data file from every MPI rank at once (one rank "
      "is one client) and reports the aggregate rate, each client's rate and the merged "
      "per-iteration latency percentiles.");
  app->footer(
      "Launch: mpirun -np N [--hostfile FILE] zorbinel-swarm DATAFILE [options]\n"
      "   or: mpirun -np N [--hostfile FILE] zorbinel-swarm --file-per-client PATTERN [options]\n"
      "Without mpirun it runs as one client. Every run counts one window common to its clients: "
      "a client whose window misses it by more than a tenth of the run (at least 0.5 s, at most "
      "1 s) is late.\n"
      "A run as fast as it goes waits for each iteration before it starts the next, so when the "
      "server stalls, the iterations that would have started meanwhile are never timed "
      "(coordinated omission). With --rate every start is fixed in advance and each latency "
      "counts from it, so a stall counts against every iteration it held up.\n"
      "Exit status: 0 when every run completed with no client late and every result was "
      "written; 1 when an output cannot be written, a client could not set up, stopped a run "
      "or was late, or the launch passed its timeout; 2 for a bad command line.");
  CLI::Option* dataFile = app->add_option("DATAFILE", options->dataFile,
                                          "The data file, under the same path on every host");
  // Excludes DATAFILE, so giving both is a parse error. Giving neither is caught after parsing, in
  // ParseSwarmOptions.
  app->add_option("--file-per-client", options->filePerClient,
                  "Each client its own data file instead: PATTERN with %r for the client's rank, "
                  "%h for its host's name, %% for a percent sign")
      ->type_name("PATTERN")
      ->check(CLI::Validator([](const std::string& pattern) { return FilePatternFault(pattern); },
                             "", "pattern"))
      ->excludes(dataFile);
  // The transform turns a name into its number before IsMember checks it against the runnable
  // numbers.
  app->add_option("-t,--type", options->testType,
                  "Test type, numbered as zorbinel's /T or by its name: " + TypeList())
      ->transform(CLI::Validator(NumberOfNamedType, "", "short name"))
      ->check(CLI::IsMember(RunnableTypes()))
      ->capture_default_str();
  app->add_option("-s,--seconds", options->seconds,
                  "Length of each run in seconds: one window common to every client")
      ->check(CLI::Range(1, kMaxSeconds))
      ->capture_default_str();
  app->add_flag("--sweep", options->sweep,
                "Run with 1, 2, 4, 8 ... clients and then all of them, one run after another");
  app->add_option("--json", options->jsonFile, "Write every figure to this JSON document");
  app->add_option("--log", options->logFile,
                  "Append one line per client count to this results log, as zorbinel's /L does");
  app->add_flag("--progress", options->progress,
                "Print the aggregate rate of the last second, once a second, on standard error");
  app->add_flag("--per-client", options->perClient,
                "Add a row per client (rank, host, iterations, seconds, rate, window)");
  app->add_option("--repeat", options->repeat,
                  "Run each client count this many times; the table, log and JSON add the "
                  "median, min..max and coefficient of variation of the aggregate rate")
      ->check(CLI::Range(1, kMaxRepeat))
      ->capture_default_str();
  // No default is captured. TimeoutSeconds derives a timeout whenever options.timeout is not above
  // 0.
  app->add_option("--timeout", options->timeout,
                  "End the launch with exit status 1, naming the ranks not heard from, when it "
                  "has not ended after this many seconds (default: the planned length of the "
                  "runs and 60 seconds)")
      ->check(CLI::Range(1, kMaxTimeout));
  // Bound to text rather than to intervalNs, because it can only be checked after parsing, once
  // --seconds is known.
  app->add_option("--interval", *intervalText,
                  "Keep every run's figures per interval of this many seconds (0.5 allowed) in "
                  "the JSON document and the interval log (default: 1 with --json or --hlog, "
                  "none otherwise)")
      ->type_name("FLOAT");
  app->add_option("--hlog", options->hlogFile,
                  "Write the last run's intervals as an HdrHistogram interval log (with "
                  "--per-client, each client's too, tagged rank-N)");
  AddLoadOptions(app, options);
}

}  // namespace

ParseOutcome ParseSwarmOptions(int argc, char** argv, SwarmOptions* options, std::string* answer) {
  CLI::App app{"", "zorbinel-swarm"};
  // This default of 1 is what a JSON document or an hlog gets without --interval.
  std::string intervalText = "1";
  BuildApp(&app, options, &intervalText);
  app.set_version_flag("--version", std::string("zorbinel-swarm ") + kZorbinelVersion,
                       "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *answer = app.help();
    // CLI11 reports --help and --version as exceptions. Both come back as kParsedHelp, shown on
    // standard output with exit status 0.
    return kParsedHelp;
  } catch (const CLI::CallForVersion& version) {
    *answer = std::string(version.what()) + "\n";
    return kParsedHelp;
  } catch (const CLI::ParseError& error) {
    *answer = std::string("zorbinel-swarm: ") + error.what() + "\n\n" + app.help();
    return kParsedBad;
  }
  // The command line is kept only once it has parsed.
  options->commandLine.assign(argv, argv + argc);
  if (options->dataFile.empty() && options->filePerClient.empty()) {
    *answer = "zorbinel-swarm: DATAFILE or --file-per-client is required\n\n" + app.help();
    return kParsedBad;
  }
  // The checks that span several options follow, each answering with its reason and the usage
  // text.
  if (options->rate > 0.0 && options->latency == kLatencyBatch) {
    *answer =
        "zorbinel-swarm: --latency batch cannot be used with --rate: a fixed rate times "
        "each iteration from its scheduled start.\n\n" +
        app.help();
    return kParsedBad;
  }
  // Timelines are kept when --interval is given or a JSON document or hlog is asked for. Otherwise
  // intervalNs stays 0, meaning none.
  bool timelines =
      app.count("--interval") > 0 || !options->jsonFile.empty() || !options->hlogFile.empty();
  options->intervalNs = 0;
  std::string fault;
  if (timelines) fault = ReadInterval(intervalText, *options, &options->intervalNs);
  if (!fault.empty()) {
    *answer = "zorbinel-swarm: " + fault + ".\n\n" + app.help();
    return kParsedBad;
  }
  // Only DATAFILE is measured here. A --file-per-client pattern was checked by FilePatternFault
  // during parsing.
  if (options->dataFile.size() > kMaxDataFileNameLength) {
    *answer = "zorbinel-swarm: the data file name is longer than " +
              std::to_string(kMaxDataFileNameLength) + " characters.\n\n" + app.help();
    return kParsedBad;
  }
  return kParsedRun;
}

void ShowParseAnswer(ParseOutcome outcome, const std::string& answer) {
  if (outcome == kParsedRun) return;
  // Help and version go to standard output and a bad command line to standard error, while a run
  // shows nothing.
  std::ostream& stream = outcome == kParsedHelp ? std::cout : std::cerr;
  stream << answer << std::flush;
}

int ExitStatusOf(ParseOutcome outcome) {
  // Gives 2 for a bad command line and 0 otherwise. For a run, main replaces this with RunLaunch's
  // status.
  return outcome == kParsedBad ? 2 : 0;
}

std::vector<int> ClientCounts(int size, bool sweep) {
  std::vector<int> counts;
  // With a sweep, the powers of two below size come first: size 12 gives 1, 2, 4, 8, 12, size 8
  // gives 1, 2, 4, 8, and size 1 gives only 1.
  if (sweep) {
    for (int clients = 1; clients < size; clients *= 2) counts.push_back(clients);
  }
  counts.push_back(size);
  return counts;
}

int TimeoutSeconds(const SwarmOptions& options, int size) {
  if (options.timeout > 0) return options.timeout;
  // Each run lasts its seconds plus its warm-up, for every repetition of every client count, and
  // the sum is taken in 64 bits. With --seconds 10, --warmup 2, --repeat 3 and a sweep of 12
  // clients (5 counts), that is 180 seconds, and 240 with the margin, capped at kMaxTimeout.
  int64_t planned = (static_cast<int64_t>(options.seconds) + options.warmup) * options.repeat *
                    static_cast<int64_t>(ClientCounts(size, options.sweep).size());
  return static_cast<int>(std::min<int64_t>(planned + kTimeoutMargin, kMaxTimeout));
}
