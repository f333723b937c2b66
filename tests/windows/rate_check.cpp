// The rate cases of the native unit test, in a program of the Windows builds: the i686 build
// must round every step to single precision as the others do. Exit status 0 when every case
// prints as expected; otherwise each wrong case is named on standard error and the status is 1.
#include <cstdio>
#include <cstring>

#include "driver/rate.h"
#include "tests/driver/rate_cases.h"

int main() {
  int failures = 0;
  for (const RateCase& c : kRateCases) {
    char printed[64];
    snprintf(printed, sizeof printed, "%-12.3f", RateOf(c.count, c.startMs, c.endMs));
    if (strcmp(printed, c.printed) != 0) {
      fprintf(stderr, "%ld iterations over %ld ms: \"%s\", expected \"%s\"\n",
              static_cast<long>(c.count), static_cast<long>(c.endMs - c.startMs), printed,
              c.printed);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
