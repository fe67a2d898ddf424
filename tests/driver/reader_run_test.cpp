// The logger CSV reader seen from the command line: which lines stop a run, with which
// message and line number, and what the report and the DT log show for accepted files.
#include <gtest/gtest.h>

#include <string>

#include "expected.h"

namespace {

using namespace expected;

// A good two-channel sample line, 05.03.2025 14:07:ss.250.
std::string good(int second) {
  // good(0) is "2025-03-05T14:07:00.250,G,1.5V,-2V" and a line end, 35 bytes in all. AcceptedFiles
  // relies on this when it cuts a line at 34 to put text after the values.
  return "2025-03-05T14:07:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
         ".250,G,1.5V,-2V\n";
}
std::string goods(int from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += good(from + i);
  return s;
}
// The same instant as good(second), in the day-first form that the report and the DT log use.
std::string at(int second) {
  return "05.03.2025 14:07:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
         ".250";
}

// Filled in member order. channels is the CHANNELS argument as text and may be left out where the
// lines are meant to be read as two channels.
struct ReaderCase {
  const char* name;
  std::string csv;
  std::string err;    // whole standard error
  std::string first;  // report of an accepted file; empty when the run stops in the reader
  std::string last;
  const char* channels = "2";
};

// Runs one case in a directory of its own, so that nothing left by the previous way of reading can
// affect it.
void check(const ReaderCase& c, const ReadPath& path) {
  SCOPED_TRACE(path.name);
  TempDir dir;
  dir.write("part.csv", c.csv);
  addEmptySet(dir);
  const ProcessResult r = run(dir, standardArgs(c.channels), path);
  const std::string head = kBanner + appendMsg("long.csv") + readingMsg("part.csv");
  // The archive takes the file whole; one without its last line end gets one there.
  const std::string archived = c.csv.empty() || c.csv.back() == '\n' ? c.csv : c.csv + "\n";
  // The archive copy is expected even when the run stops at a bad line: the file is appended to
  // long.csv before it is read, and the messages in head come in that order.
  Files after{{"part.csv", c.csv}, {"long.csv", archived}};
  if (c.first.empty()) {
    EXPECT_EQ(r.out, head) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  } else {
    EXPECT_EQ(r.out, head + rangeMsg(c.first, c.last) + ddfMsg("base_2025") + logMsg("dt.log"))
        << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    // The log holds the time of the file's last line, which need not be the latest: with second 9
    // first and 0 to 6 after it, 6 is logged.
    after["dt.log"] = c.last + "\n";
  }
  EXPECT_EQ(r.err, c.err) << c.name;
  EXPECT_EQ(withoutEmptySet(dir.contents()), after) << c.name;
}

// Both ways of reading give the same messages and files.
void check(const ReaderCase& c) {
  for (const ReadPath& path : kReadPaths) check(c, path);
}

// The error of a bad line and its cause: the file, the line, what is wrong, the way out.
const std::string kWayOut =
    "; mend or delete the line, or set TARVIMOX_BAD_LINES=skip to store the other lines\n";
// text and reason are given as the message shows them, already escaped and cut, not as raw bytes.
// The name is fixed because check writes its input as part.csv.
std::string cause(int line, const std::string& text, const std::string& reason) {
  return "  part.csv, line " + std::to_string(line) + " \"" + text + "\": " + reason + kWayOut;
}
std::string timeError(int line, const std::string& text, const std::string& reason) {
  return "Time reading error! Line: " + std::to_string(line) + "\n" + cause(line, text, reason);
}
// Used where a value or the number of values is at fault; a bad stamp or marker is a time error.
std::string dataError(int line, const std::string& text, const std::string& reason) {
  return "Data reading error! Line: " + std::to_string(line) + "\n" + cause(line, text, reason);
}

TEST(Reader, LinesThatStopTheRun) {
  // Strings with a NUL need their length, such as 33 for the one with "1\0V", or they would end
  // there. A quoted line is cut to 80 characters counted after escaping: 29 as they stand, 8 for
  // the escape byte and "[31m", 2 for the backslash, 38 x and 3 dots. The found part is kept
  // shorter: "date,marker,ch1,ch2" becomes nine characters and dots. The last three cases have too
  // few samples: 7 are refused, and a skipped line does not count towards the 8.
  const ReaderCase cases[] = {
      {"column header first", "date,marker,ch1,ch2\n" + goods(0, 8),
       timeError(1, "date,marker,ch1,ch2",
                 "the time stamp's year is not a number (found \"date,mark...\")"),
       "", ""},
      {"blank line in the middle", goods(0, 3) + "\n" + goods(3, 5),
       timeError(4, "", "the line is empty"), "", ""},
      {"only a line end", "\n", timeError(1, "", "the line is empty"), "", ""},
      {"skipped lines still count",
       goods(0, 4) + "2025-03-05T14:07:09.250,E,anything\n" + goods(4, 3) + "junk\n",
       timeError(9, "junk", "the time stamp's year is not a number (found \"junk\")"), "", ""},
      {"no fraction", goods(0, 2) + "2025-03-05T14:07:09,G,1.0V,2V\n",
       timeError(3, "2025-03-05T14:07:09,G,1.0V,2V",
                 "the seconds have no fraction such as .250 (found \",G,1.0V,2V\")"),
       "", ""},
      {"no marker", "2025-03-05T14:07:09.250,\n",
       timeError(1, "2025-03-05T14:07:09.250,", "the line ends before the marker"), "", ""},
      {"wrong separators", "2025-03-05 14:07:09.250,G,1V,2V\n",
       timeError(1, "2025-03-05 14:07:09.250,G,1V,2V",
                 "the time stamp has \"1\" where \"T\" belongs (after the day)"),
       "", ""},
      {"dangling exponent in the fraction", "2025-03-05T14:07:09.25e,G,1V,2V\n",
       timeError(1, "2025-03-05T14:07:09.25e,G,1V,2V",
                 "the fraction of the second is not a number (found \".25e,G,1V,2V\")"),
       "", ""},
      {"year beyond int", "2147483648-03-05T14:07:09.250,G,1V,2V\n",
       timeError(1, "2147483648-03-05T14:07:09.250,G,1V,2V",
                 "the time stamp's year is out of range (found \"214748364...\")"),
       "", ""},
      {"month 13", goods(0, 8) + "2025-13-05T14:07:09.250,G,1V,2V\n",
       timeError(9, "2025-13-05T14:07:09.250,G,1V,2V", "the time stamp's month 13 is not 1 to 12"),
       "", ""},
      {"month 0", "2025-00-05T14:07:09.250,G,1V,2V\n",
       timeError(1, "2025-00-05T14:07:09.250,G,1V,2V", "the time stamp's month 0 is not 1 to 12"),
       "", ""},
      {"before 1 March of year 0", "0000-02-29T23:59:59.999,G,1V,2V\n",
       timeError(1, "0000-02-29T23:59:59.999,G,1V,2V",
                 "the time stamp lies outside 01.03.0000 to 24.03.4083"),
       "", ""},
      {"after the last representable instant", "4083-03-24T02:08:00.000,G,1V,2V\n",
       timeError(1, "4083-03-24T02:08:00.000,G,1V,2V",
                 "the time stamp lies outside 01.03.0000 to 24.03.4083"),
       "", ""},
      {"fraction too large for microseconds", "2025-03-05T14:07:09.5e300,G,1V,2V\n",
       timeError(1, "2025-03-05T14:07:09.5e300,G,1V,2V", "the fraction of the second is too large"),
       "", ""},
      {"fewer values than channels", good(0) + "2025-03-05T14:07:09.250,G,1.0V\n",
       dataError(2, "2025-03-05T14:07:09.250,G,1.0V", "the line has 1 value, CHANNELS is 2"), "",
       ""},
      {"no value at all", "2025-03-05T14:07:09.250,G\n",
       dataError(1, "2025-03-05T14:07:09.250,G", "the line has no value, CHANNELS is 2"), "", ""},
      {"four values, CHANNELS 5", "2025-03-05T14:07:09.250,G,1V,2V,3V,4V\n",
       dataError(1, "2025-03-05T14:07:09.250,G,1V,2V,3V,4V", "the line has 4 values, CHANNELS is 5"),
       "", "", "5"},
      {"comma instead of V", "2025-03-05T14:07:09.250,G,1.0,2V\n",
       dataError(1, "2025-03-05T14:07:09.250,G,1.0,2V",
                 "channel 1's value is followed by \",\" where \"V\" belongs"),
       "", ""},
      {"V missing at the line end", "2025-03-05T14:07:09.250,G,1.0V,2\n",
       dataError(1, "2025-03-05T14:07:09.250,G,1.0V,2",
                 "channel 2's value has no unit \"V\" after it (the line ends)"),
       "", ""},
      {"a semicolon between values", "2025-03-05T14:07:09.250,G,1.0V;2V\n",
       dataError(1, "2025-03-05T14:07:09.250,G,1.0V;2V",
                 "the line has \";\" where \",\" belongs before channel 2's value"),
       "", ""},
      {"value overflows", "2025-03-05T14:07:09.250,G,1e400V,2V\n",
       dataError(1, "2025-03-05T14:07:09.250,G,1e400V,2V",
                 "channel 1's value is out of range (found \"1e400V,2V\")"),
       "", ""},
      {"dangling exponent in a value", "2025-03-05T14:07:09.250,G,1eV,2V\n",
       dataError(1, "2025-03-05T14:07:09.250,G,1eV,2V",
                 "channel 1's value is not a number (found \"1eV,2V\")"),
       "", ""},
      {"NUL inside a value", std::string("2025-03-05T14:07:09.250,G,1\0V,2V\n", 33),
       dataError(1, "2025-03-05T14:07:09.250,G,1\\0V,2V",
                 "channel 1's value is followed by \"\\0\" where \"V\" belongs"),
       "", ""},
      {"control bytes and a long line shown escaped, cut to 80 characters",
       "2025-03-05T14:07:09.250,G,1V,\x1b[31m\\" + std::string(100, 'x') + "\n",
       dataError(1,
                 "2025-03-05T14:07:09.250,G,1V,\\x1b[31m\\\\" + std::string(38, 'x') + "...",
                 "channel 2's value is not a number (found \"\\x1b[31m...\")"),
       "", ""},
      {"bad value on a line after a bad month", "2025-13-05T14:07:09.250,G,x\n",
       dataError(1, "2025-13-05T14:07:09.250,G,x", "channel 1's value is not a number (found \"x\")"),
       "", ""},
      {"a bad line after a long one",
       goods(0, 3) + "2025-03-05T14:07:09.250,E," + std::string((1 << 20) + 100, 'x') + "\n" +
           goods(3, 5) + "junk\n",
       timeError(10, "junk", "the time stamp's year is not a number (found \"junk\")"), "", ""},
      {"the last line cut off", goods(0, 8) + "2025-03-05T14:07:09.250,G,1.5V,-",
       "Data reading error! Line: 9\n  part.csv, line 9 \"2025-03-05T14:07:09.250,G,1.5V,-\": the "
       "last line is cut off (no line end): the logger may still be writing it; run again once "
       "the logger has finished the line, or set TARVIMOX_BAD_LINES=skip to store the other "
       "lines\n",
       "", ""},
      {"empty file", "", kTooFew, "", ""},
      {"seven samples", goods(0, 7), kTooFew, "", ""},
      {"eight lines, one skipped", goods(0, 7) + "2025-03-05T14:07:09.250,E\n", kTooFew, "", ""},
  };
  for (const ReaderCase& c : cases) check(c);
}

// Odd input that the reader takes. Values beyond CHANNELS and text after them are ignored, and E
// lines are passed over even when longer than a MiB. Days and hours may run over: 30 February 2025
// becomes 2 March, and hour 24 becomes midnight of the next day.
TEST(Reader, AcceptedFiles) {
  // Every case has exactly eight samples, the fewest accepted, so losing one would stop the run.
  // Fractions are rounded to microseconds and shown cut to milliseconds: .9999996 is 999999.6
  // microseconds, which rounds to a full second and turns 14:06:59 into 14:07:00.000, while
  // .9999994 rounds to 999999 and shows as 59.999. A signed fraction is added with its sign, so 09
  // -.5 is 08.500.
  const ReaderCase cases[] = {
      {"eight samples, no final line end", goods(0, 8).substr(0, goods(0, 8).size() - 1),
       countMsg(8), at(0), at(7)},
      {"skipped lines and NUL bytes in them",
       goods(0, 4) + std::string("2025-03-05T14:07:09.250,E\0\0\n", 28) + goods(4, 4),
       countMsg(8), at(0), at(7)},
      {"a MiB of text after the values",
       goods(0, 7) + good(7).substr(0, 34) + "," + std::string((1 << 20) + 100, 'x') + "\n",
       countMsg(8), at(0), at(7)},
      {"skipped lines longer than a MiB, the last without a line end",
       goods(0, 4) + "2025-03-05T14:07:09.250,E," + std::string((1 << 20) + 5000, 'x') + "\n" +
           goods(4, 4) + "2025-03-05T14:07:09.250,E," + std::string((1 << 20) + 5000, 'y'),
       countMsg(8), at(0), at(7)},
      {"more values than channels",
       goods(0, 7) + "2025-03-05T14:07:07.250,G,1V,2V,3V,trailing text\n", countMsg(8), at(0),
       at(7)},
      {"one channel of two-value lines", goods(0, 8), countMsg(8), at(0), at(7), "1"},
      {"blanks around fields and a carriage return",
       goods(0, 7) + " 2025 - 03 - 05 T 14 : 07 : 07 .250 , G , 1.0 V , -2 V\r\n", countMsg(8),
       at(0), at(7)},
      {"lines out of time order", good(9) + goods(0, 7), countMsg(8), at(9), at(6)},
      {"tiny value underflows to zero", goods(0, 7) + "2025-03-05T14:07:07.250,G,1e-400V,2V\n",
       countMsg(8), at(0), at(7)},
      {"day 30 of February folds into March",
       "2025-02-30T12:00:00.000,G,1V,2V\n" + goods(0, 7), countMsg(8), "02.03.2025 12:00:00.000",
       at(6)},
      {"hour 24 is the next day", goods(0, 7) + "2025-03-05T24:00:00.000,G,1V,2V\n", countMsg(8),
       at(0), "06.03.2025 00:00:00.000"},
      {"fraction rounding into the next second",
       "2025-03-05T14:06:59.9999996,G,1V,2V\n" + goods(1, 6) +
           "2025-03-05T14:06:59.9999994,G,1V,2V\n",
       countMsg(8), "05.03.2025 14:07:00.000", "05.03.2025 14:06:59.999"},
      {"a signed fraction after a blank",
       goods(0, 7) + "2025-03-05T14:07:09 -.5,G,1V,2V\n", countMsg(8), at(0),
       "05.03.2025 14:07:08.500"},
  };
  for (const ReaderCase& c : cases) check(c);
}

// Compares by itself because check expects a run either to stop in the reader or to succeed; this
// one is stopped after reading, with status 1 and no dt.log. Both ends are tight: 29 February of
// year 0 at 23:59:59.999 and 24 March 4083 at 02:08:00.000 are refused in LinesThatStopTheRun.
TEST(Reader, FirstAndLastRepresentableInstants) {
  // The reader takes both; the years are then too far apart for the yearly update.
  const std::string csv = "0000-03-01T00:00:00.000,G,1V,2V\n" + goods(0, 6) +
                          "4083-03-24T02:07:59.999,G,1V,2V\n";
  TempDir dir;
  dir.write("part.csv", csv);
  // Year 0 begins with 1 March: the first good date.
  const std::string set0 = "#ddfTXT0\n[info]\n date{1.3.0 0:0:0}\n file{base_0}\n[]\n";
  // The first line lies in year 0, so the run opens base_0 before it checks the span of the dates.
  dir.write("base_0.ddf", set0);
  const ProcessResult r = run(dir, standardArgs());
  EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") +
                       rangeMsg("01.03.0000 00:00:00.000", "24.03.4083 02:07:59.999") +
                       ddfMsg("base_0"));
  EXPECT_EQ(r.err, countMsg(8) +
                       "DT range of CSV file is more than 1 year. \nPlease check CSV file. "
                       "\nExit ... \n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.contents(),
            (Files{{"part.csv", csv}, {"long.csv", csv}, {"base_0.ddf", set0}}));
}

TEST(Reader, LongFile) {
  // Many lines cross the reader's buffer boundaries; the count and both ends must hold.
  std::string csv;
  // 50000 seconds stay below the 86400 of a day, so the date can be fixed. The last one, 49999, is
  // 13 h 53 min 19 s, the end expected below.
  const int n = 50000;
  for (int i = 0; i < n; ++i) {
    const int h = i / 3600, m = i / 60 % 60, s = i % 60;
    char line[64];
    // The values grow with i, so line lengths vary and line ends do not keep a fixed spacing. The
    // longest line, with five digits in i, is 43 bytes and a NUL.
    std::snprintf(line, sizeof line, "2025-03-06T%02d:%02d:%02d.000,G,%d.5V,-%dV\n", h, m, s, i,
                  i);
    csv += line;
  }
  check({"fifty thousand lines", csv, countMsg(n), "06.03.2025 00:00:00.000",
         "06.03.2025 13:53:19.000"});
}

}  // namespace
