/*
 * Tests how a per-client file pattern becomes a path, scanned left to right: %r gives the rank, %h
 * the host and %% a percent sign. FilePatternFault names the first problem as text, or returns
 * empty when the pattern is sound. ClientDataFile chooses between one shared data file and the
 * expanded pattern.
 */
#include "swarm/file_pattern.h"

#include <gtest/gtest.h>

namespace {

TEST(FilePattern, ExpandsRankHostAndPercent) {
  struct Case {
    const char* pattern;
    int rank;
    const char* host;
    const char* expected;
  } cases[] = {
      {"/shared/data.%r.dat", 12, "h1", "/shared/data.12.dat"},
      {"/shared/%h/%r", 0, "node-7", "/shared/node-7/0"},
      {"%h%r%h", 3, "a", "a3a"},
      {"100%%-%r.dat", 2, "h0", "100%-2.dat"},
      {"%%r-%r", 5, "h0", "%r-5"},  // %% first: the r after it is a letter
      {"%%%h", 1, "x", "%x"},
      {"%r%", 4, "h0", "4%"},  // at fault, but expanded as far as it goes
      {"%q%r", 4, "h0", "%q4"},
  };
  // Expansion goes on past faults: a trailing lone % is kept, and an unknown pair such as %q is
  // copied as written.
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandFilePattern(c.pattern, c.rank, c.host), c.expected) << c.pattern;
  }
}

TEST(FilePattern, RefusesUnknownSequencesALonePercentAndASharedFile) {
  struct Case {
    const char* pattern;
    const char* fault;
  } cases[] = {
      {"data.%r.dat", ""},
      {"%h.dat", ""},
      {"100%%.%r", ""},
      {"data.%d.dat", "%d is none of %r (rank), %h (host) and %%"},
      {"data.%r.%", "a lone % ends the pattern; write %% for a percent sign"},
      {"data.dat", "the pattern needs %r (rank) or %h (host)"},
      {"data.%%r.dat", "the pattern needs %r (rank) or %h (host)"},
      {"", "the pattern needs %r (rank) or %h (host)"},
  };
  // An escaped %%r names neither rank nor host, so such a pattern gives every client the same file
  // and is refused.
  for (const Case& c : cases) EXPECT_EQ(FilePatternFault(c.pattern), c.fault) << c.pattern;
}

TEST(FilePattern, TheOneDataFileWithoutAPattern) {
  SwarmOptions options;
  options.dataFile = "sample.dat";
  EXPECT_EQ(ClientDataFile(options, 3, "h1"), "sample.dat");
  options.dataFile.clear();
  options.filePerClient = "d.%h.%r";
  EXPECT_EQ(ClientDataFile(options, 3, "h1"), "d.h1.3");
}

}  // namespace
