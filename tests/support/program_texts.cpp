/*
 * Defines the fixed texts and lookups that the tests compare the program's output against, so a
 * changed character here changes what every test expects. The banner and usage text are written
 * verbatim. The four line templates carry braced placeholders ({TIME}, {DATE}, {RATE}) that are
 * matched as shapes rather than printed. Two switches map a test type to its announced name and an
 * engine status to the line reported for it.
 */
#include "tests/support/program_texts.h"

const char kBanner[] = "Zorbinel Version 3.21: 05/17\n";

const char kUsage[] =
    "\nUsage:  ZORBINEL Filename [/R#] [/T#] [/Llogfile]\n\n"
    "    This command stress tests a database engine or file server.\n"
    "    Use the /R# option to specify the run time in seconds (default=10).\n"
    "    Use the /T# option to specify the test type from this list.\n"
    "       1: MKDE File Open/Close (Default).\n"
    "       2: MKDE File StepFirst.\n"
    "       3: MKDE File StepLast.\n"
    "       4: MKDE File GetFirst.\n"
    "      11: OS File Open/Close.\n"
    "      12: OS File Open/Read512B/Read16KB/Close.\n"
    "    Use the /L option to specify the log file to write results.\n"
    "    Use the /H option to calculate and display a histogram.\n";

// As the support tests show, {TIME} matches hh:mm:ss with three digits of milliseconds, and {RATE}
// matches a number with three decimals padded with spaces to twelve columns, or longer and
// unpadded.
const char kStartingLine[] = "{TIME}: Starting...\n";
const char kEndingLine[] = "{TIME}: Ending...\n";
const char kRateLine[] = "Iterations/s: {RATE}\n";
const char kLogLine[] = "{DATE}, {RATE}\n";

std::string TestName(int testType) {
  switch (testType) {
    case 1:
      return "MKDE File Open/Close";
    case 2:
      return "MKDE File StepFirst";
    case 3:
      return "MKDE File StepLast";
    case 4:
      return "MKDE File GetFirst";
    // Types 5 and 6 have names here although the usage text lists neither.
    case 5:
      return "MKDE StepFirst without Kalvenor Wrapper";
    case 6:
      return "MKDE StepFirst without BTRV Wrapper";
    case 11:
      return "OS File Open/Close";
    case 12:
      return "OS File Open/Read512B/Read16KB/Close";
    default:
      return "Undefined";
  }
}

// The listed quiet statuses give "" so the caller writes nothing. Statuses 2 and 54 share one line
// that says "Status 2" for both. Any other status gives the generic line: status 7, operation 1,
// file "a.btr" ends in "7: Operation=1, File=a.btr\n".
std::string EngineStatusMessage(int status, int operation, const std::string& fileName) {
  switch (status) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 9:
    case 12:
    case 22:
      return "";
    case 2:
    case 54:
      return "Data File Corruption (Status 2) Detected!\n";
    case 30:
      return fileName + ": Not a Btrieve File\n";
    default:
      return "Btrieve Error " + std::to_string(status) +
             ": Operation=" + std::to_string(operation) + ", File=" + fileName + "\n";
  }
}
