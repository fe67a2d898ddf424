// Bad logger lines left out with TARVIMOX_BAD_LINES=skip: the run goes on with the other lines,
// names the ones it left out, and leaves exactly the data sets that the same file without them
// gives, whether the file is held whole or checked first and read again in blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "expected.h"

namespace {

using namespace expected;

// A good two-channel line at second s of 05.03.2025 14:00, 0 <= s < 3600.
std::string good(int s, double v1 = 1.5, double v2 = -2) {
  char line[80];
  std::snprintf(line, sizeof line, "2025-03-05T14:%02d:%02d.250,G,%gV,%gV\n", s / 60, s % 60, v1,
                v2);
  return line;
}
std::string at(int s) {
  char text[40];
  std::snprintf(text, sizeof text, "05.03.2025 14:%02d:%02d.250", s / 60, s % 60);
  return text;
}

// One hour of two f4 channels from 14:00:00; the data files are made by the first write.
const std::string kHour =
    "#ddfTXT0\n[info]\n date{05.03.2025 14:00:00.000000}\n sampling{1s}\n file{base_2025}\n"
    "[channel]\n channel{1} length{3600} code{f4} name{U1} unit{V} file{base_2025.1}\n"
    "[channel]\n channel{2} length{3600} code{f4} name{U2} unit{V} file{base_2025.2}\n[]\n";

struct Outcome {
  ProcessResult result;
  Files files;
};

Outcome runOn(const std::string& csv, const std::vector<std::string>& env,
          const std::string& channels = "2") {
  TempDir dir;
  dir.write("part.csv", csv);
  dir.write("base_2025.ddf", kHour);
  ProcessOptions o;
  o.cwd = dir.path();
  o.env = env;
  Outcome r{runProcess(TARVIMOX_BINARY, standardArgs(channels), o), {}};
  r.files = dir.contents();
  return r;
}

// The variable unset: bad lines stop the run.
const std::vector<std::string> kStop = {"TARVIMOX_BAD_LINES"};

std::vector<std::string> envOf(const ReadPath& path, const char* badLines = "skip") {
  return {std::string("TARVIMOX_READ_BUDGET=") + path.budget,
          std::string("TARVIMOX_BAD_LINES=") + badLines};
}

// What a run of csv with lines left out must leave: the run of clean, the same file without
// them, with the archive holding csv as it was given.
void expectSameDataSets(const Outcome& skipped, const Outcome& clean, const std::string& csv) {
  Files want = clean.files;
  want["part.csv"] = csv;
  want["long.csv"] = csv.empty() || csv.back() == '\n' ? csv : csv + "\n";
  // File by file, so that a difference names the file without showing every byte.
  std::string names, wantNames;
  for (const auto& [name, bytes] : skipped.files) names += name + " ";
  for (const auto& [name, bytes] : want) wantNames += name + " ";
  ASSERT_EQ(names, wantNames);
  for (const auto& [name, bytes] : want)
    EXPECT_TRUE(skipped.files.at(name) == bytes) << name << " differs";
}

std::string goods(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += good(i, i + 0.5, -i);
  return s;
}

struct SkipCase {
  const char* name;
  std::string csv;    // with its bad lines
  std::string clean;  // the same without them
  std::string skips;  // standard error after the sample count
  int samples;
  int last;           // second of the last sample
};

TEST(BadLines, SkippedLinesAreNamedAndTheOthersStored) {
  const std::string nul("2025-03-05T14:00:05.250,G,1\0V,2V\n", 33);
  const SkipCase cases[] = {
      {"one bad value at line 1800 of 3600",
       goods(0, 1799) + "2025-03-05T14:29:59.250,G,1.5V,xV\n" + goods(1800, 3600),
       goods(0, 1799) + goods(1800, 3600),
       "Skipped line 1800: channel 2's value is not a number (found \"xV\")\n", 3599, 3599},
      {"the last line cut off", goods(0, 20) + "2025-03-05T14:00:20.250,G,1.5V,-",
       goods(0, 20),
       "Skipped line 21: the last line is cut off (no line end): the logger may still be "
       "writing it\n",
       20, 19},
      {"NUL bytes in a line", goods(0, 5) + nul + goods(6, 12), goods(0, 5) + goods(6, 12),
       "Skipped line 6: channel 1's value is followed by \"\\0\" where \"V\" belongs\n", 11, 11},
      {"a column header and a blank line", "time,marker,U1,U2\n" + goods(0, 10) + "\n" + goods(10, 12),
       goods(0, 12),
       "Skipped line 1: the time stamp's year is not a number (found \"time,mark...\")\n"
       "Skipped line 12: the line is empty\n",
       12, 11},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome clean = runOn(c.clean, kStop);
    ASSERT_EQ(clean.result.status, 0) << clean.result.err;
    for (const ReadPath& path : kReadPaths) {
      SCOPED_TRACE(path.name);
      const Outcome r = runOn(c.csv, envOf(path));
      EXPECT_EQ(r.result.status, 0);
      EXPECT_EQ(r.result.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") +
                                  rangeMsg(at(0), at(c.last)) + ddfMsg("base_2025") +
                                  logMsg("dt.log"));
      EXPECT_EQ(r.result.err, countMsg(c.samples) + c.skips);
      expectSameDataSets(r, clean, c.csv);
    }
  }
}

TEST(BadLines, AtMostTenAreNamed) {
  std::string csv, clean, skips;
  for (int i = 0; i < 24; ++i) {
    clean += good(i);
    csv += good(i);
    if (i % 2 == 0) {
      csv += "junk\n";
      if (i < 20)
        skips += "Skipped line " + std::to_string(i / 2 * 3 + 2) +
                 ": the time stamp's year is not a number (found \"junk\")\n";
    }
  }
  for (const ReadPath& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    const Outcome r = runOn(csv, envOf(path));
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.result.err, countMsg(24) + skips + "... and 2 more lines skipped\n");
    expectSameDataSets(r, runOn(clean, kStop), csv);
  }
}

// Runs that still stop: no good line at all, too few good ones, a variable that is not
// exactly "skip". Nothing but the archive is touched.
TEST(BadLines, RunsThatStillStop) {
  const std::string wayOut = ", or set TARVIMOX_BAD_LINES=skip to store the other lines";
  struct Case {
    const char* name;
    std::string csv;
    const char* badLines;
    const char* channels;
    std::string err;
  } cases[] = {
      {"CHANNELS 5 on lines of 4 values", "2025-03-05T14:00:00.250,G,1V,2V,3V,4V\n"
                                          "2025-03-05T14:00:01.250,G,1V,2V,3V,4V\n",
       "skip", "5",
       "Data reading error! Line: 1\n  part.csv, line 1 \"2025-03-05T14:00:00.250,G,1V,2V,3V,4V\": "
       "the line has 4 values, CHANNELS is 5; no line of the file is good, so "
       "TARVIMOX_BAD_LINES=skip leaves nothing to store\n"},
      {"seven good lines", goods(0, 7) + "junk\n", "skip", "2",
       "Error. Not enought data!\nSkipped line 8: the time stamp's year is not a number (found "
       "\"junk\")\n"},
      {"another word", goods(0, 3) + "junk\n" + goods(3, 10), "Skip", "2",
       "Time reading error! Line: 4\n  part.csv, line 4 \"junk\": the time stamp's year is not a "
       "number (found \"junk\"); mend or delete the line" + wayOut +
           " (TARVIMOX_BAD_LINES is \"Skip\", not skip)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const ReadPath& path : kReadPaths) {
      SCOPED_TRACE(path.name);
      const Outcome r = runOn(c.csv, envOf(path, c.badLines), c.channels);
      EXPECT_EQ(r.result.status, 1);
      EXPECT_EQ(r.result.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv"));
      EXPECT_EQ(r.result.err, c.err);
      EXPECT_EQ(r.files, (Files{{"part.csv", c.csv}, {"long.csv", c.csv}, {"base_2025.ddf", kHour}}));
    }
  }
}

// Random files: good lines with bad ones of every kind mixed in, in any number and place.
TEST(BadLines, RandomFilesGiveTheDataSetsOfTheirGoodLines) {
  const std::vector<std::string> bad = {
      "junk\n", "\n", "2025-03-05T14:00:00.250,G,1V\n", "2025-03-05T14:00:00.250,G,1V,xV\n",
      "2025-13-05T14:00:00.250,G,1V,2V\n", std::string("2025-03-05T14:00:00.250,G,1V,2\0V\n", 33),
      "2025-03-05T14:00:00,G,1V,2V\n", "2025-03-05T14:00:00.250;G,1V,2V\n",
      "\x1b[2J2025-03-05T14:00:00.250,G,1V,2V\n"};
  std::mt19937 random(26);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string csv, clean, names;
    const int count = 10 + static_cast<int>(random() % 300);
    int line = 0, shown = 0, skipped = 0;
    std::uniform_real_distribution<double> value(-50, 50);
    for (int i = 0; i < count; ++i) {
      // Seconds need not rise: a later line may take an earlier slot.
      const std::string g = good(static_cast<int>(random() % 3600), value(random), value(random));
      csv += g;
      clean += g;
      ++line;
      while (random() % 5 == 0) {
        csv += bad[random() % bad.size()];
        ++line;
        ++skipped;
        if (shown++ < 10) names += "Skipped line " + std::to_string(line) + ":";
      }
    }
    if (random() % 2 == 0) {  // and a last line cut off
      csv += "2025-03-05T14:00:00.250,G,1";
      ++skipped;
      if (shown++ < 10) names += "Skipped line " + std::to_string(line + 1) + ":";
    }
    const Outcome want = runOn(clean, kStop);
    ASSERT_EQ(want.result.status, 0) << want.result.err;
    for (const ReadPath& path : kReadPaths) {
      SCOPED_TRACE(path.name);
      const Outcome r = runOn(csv, envOf(path));
      EXPECT_EQ(r.result.status, 0) << r.result.err;
      expectSameDataSets(r, want, csv);
      // The lines named are the ones put in, in file order.
      std::string got;
      for (std::size_t at = r.result.err.find("Skipped line "); at != std::string::npos;
           at = r.result.err.find("Skipped line ", at + 1))
        got += r.result.err.substr(at, r.result.err.find(':', at) - at + 1);
      EXPECT_EQ(got, names);
      if (skipped > 10) {
        EXPECT_NE(r.result.err.find("... and " + std::to_string(skipped - 10) + " more line"),
                  std::string::npos);
      }
    }
  }
}

}  // namespace
