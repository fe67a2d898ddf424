// Bad input for the real binary, as a table: each case changes the latest CSV file or the data
// set on disk, then states the exit status, a message the run must give, and what the data
// set must hold afterwards. Every case must end without a signal and without a sanitizer
// report (the sanitizer build runs the same table).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

// The data set afterwards: as before the run; its header as before (samples may have reached
// data files that opened before the failure, inside the old windows); or as a clean run.
enum class After { untouched, headerUntouched, clean };

struct Case {
  const char* name;
  std::function<void(Station&)> change;  // edits the CSV or header bytes before they are written
  int status;
  std::string (*message)(const Station&);  // a text standard error must hold ("" none)
  After after;
  long startSecond = 0;                     // of the first sample
  std::function<void(Station&)> onDisk = [](Station&) {};  // after the files are written
};

std::string none(const Station&) { return ""; }
std::string notEnough(const Station&) { return "Error. Not enought data!\n"; }
std::string timeError1(const Station&) { return "Time reading error! Line: 1\n"; }
std::string timeError3(const Station&) { return "Time reading error! Line: 3\n"; }
std::string timeError51(const Station&) { return "Time reading error! Line: 51\n"; }
std::string dataError3(const Station&) { return "Data reading error! Line: 3\n"; }
std::string cannotOpen(const Station& s) { return "Can not open output file file : " + s.name + "\n"; }
std::string status9(const Station& s) {
  return "Error writing DDF -> " + s.name + ", status 9: " + s.dataDir + "/sub: Is a directory\n";
}

// The CSV with line n (from 1) replaced.
void replaceLine(Station& s, int n, const std::string& line) {
  std::size_t b = 0;
  for (int i = 1; i < n; ++i) b = s.csv.find('\n', b) + 1;
  const std::size_t e = s.csv.find('\n', b);
  s.csv.replace(b, e - b, line);
}

// Appends text to line n (from 1), before its '\n'.
void appendToLine(Station& s, int n, const std::string& text) {
  std::size_t b = 0;
  for (int i = 1; i < n; ++i) b = s.csv.find('\n', b) + 1;
  s.csv.insert(s.csv.find('\n', b), text);
}

// Appends text to the end of every CSV line (before its '\n').
void appendToLines(Station& s, const std::string& text) {
  std::string out;
  std::size_t b = 0;
  for (std::size_t e; (e = s.csv.find('\n', b)) != std::string::npos; b = e + 1)
    out += s.csv.substr(b, e - b) + text + "\n";
  s.csv = out;
}

std::string garbage(std::size_t n, std::uint32_t seed) {
  std::string g(n, '\0');
  for (auto& c : g) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return g;
}

// Every pair of the header written twice: first with another value of the same type, then
// with the real one. The last one wins.
std::string duplicateEveryKey(const std::string& h) {
  std::string out;
  std::size_t b = 0;
  for (std::size_t e; (e = h.find('\n', b)) != std::string::npos; b = e + 1) {
    const std::string line = h.substr(b, e - b);
    const std::size_t open = line.find('{');
    if (line.size() > 1 && line[0] == ' ' && open != std::string::npos) {
      const std::string key = line.substr(0, open);
      std::string other = "9";
      if (key == " date") other = "1 jan 2000 0:0:0";
      if (key == " sampling" || key == " delay") other = "5m";
      if (key == " code") other = "u4";
      if (key == " file" || key == " site" || key == " name" || key == " unit" ||
          key == " comment*" || key == " latitude" || key == " longitude" || key == " height")
        other = "other";
      out += key + "{" + other + "}";
    }
    out += line + "\n";
  }
  return out;
}

const Case cases[] = {
    {"EmptyCsv", [](Station& s) { s.csv.clear(); }, 1, notEnough, After::untouched},
    {"OneMegabyteLineOfDigits",
     [](Station& s) { s.csv = std::string(1 << 20, '7') + "\n" + s.csv; }, 1, timeError1,
     After::untouched},
    {"OneMegabyteAfterTheValues",  // text after the last value is ignored
     [](Station& s) { appendToLine(s, 2, std::string(1 << 20, 'x')); },
     0, none, After::clean},
    {"NulInsideTheTimeStamp", [](Station& s) { s.csv[7] = '\0'; }, 1, timeError1, After::untouched},
    {"NulBytesAfterTheValues", [](Station& s) { appendToLines(s, std::string(3, '\0')); }, 0, none,
     After::clean},
    {"BinaryGarbage", [](Station& s) { s.csv = "\x01" + garbage(65536, 7); }, 1, timeError1,
     After::untouched},
    {"GarbageAfterGoodLines", [](Station& s) { s.csv += garbage(4096, 11); }, 1, timeError51,
     After::untouched},
    {"CrLfLineEnds", [](Station& s) { appendToLines(s, "\r"); }, 0, none, After::clean},
    {"FourHundredDigitValue",  // beyond the range of double: the extraction fails
     [](Station& s) { replaceLine(s, 3, "2025-03-05T00:00:02.000,G,1" + std::string(400, '0') + "V,1V"); },
     1, dataError3, After::untouched},
    {"FourHundredDigitValuesInRange",  // 400 leading zeros, 400 decimals: ordinary values
     [](Station& s) {
       replaceLine(s, 3, "2025-03-05T00:00:02.000,G," + std::string(400, '0') + "1.02V,2.02" +
                             std::string(400, '0') + "V");
     },
     0, none, After::clean},
    {"FourHundredDigitYear",
     [](Station& s) { replaceLine(s, 1, std::string(400, '2') + "-03-05T00:00:00.000,G,1V,2V"); }, 1,
     timeError1, After::untouched},
    {"FourHundredDigitFraction",  // rounds to the microsecond
     [](Station& s) { replaceLine(s, 3, "2025-03-05T00:00:02.0" + std::string(399, '0') + ",G,1.02V,2.02V"); },
     0, none, After::clean},
    {"YearFarBeyondTheRange",
     [](Station& s) { replaceLine(s, 3, "99999-03-05T00:00:02.000,G,1V,2V"); }, 1, timeError3,
     After::untouched},
    {"NegativeYear", [](Station& s) { replaceLine(s, 3, "-5-03-05T00:00:02.000,G,1V,2V"); }, 1,
     timeError3, After::untouched},
    {"JustPastTheLastInstant",
     [](Station& s) { replaceLine(s, 3, "4083-03-24T02:08:00.000,G,1V,2V"); }, 1, timeError3,
     After::untouched},
    {"MonthThirteen", [](Station& s) { replaceLine(s, 3, "2025-13-05T00:00:02.000,G,1V,2V"); }, 1,
     timeError3, After::untouched},
    {"HeaderWithEveryKeyDuplicated",
     [](Station& s) { s.headerBefore = duplicateEveryKey(s.headerBefore); }, 0, none, After::clean},
    {"HeaderWithCrLfLineEnds",
     [](Station& s) {
       std::string h;
       for (const char c : s.headerBefore) h += c == '\n' ? std::string("\r\n") : std::string(1, c);
       s.headerBefore = h;
     },
     0, none, After::clean},
    {"HeaderNamingAFolderAsDataFile",
     [](Station& s) {
       const std::string from = "file{ST_2025.2}";
       s.headerBefore.replace(s.headerBefore.find(from), from.size(), "file{sub}");
       makeDir(s.dataDir + "/sub");
     },
     1, status9, After::headerUntouched},
    {"HeaderOfBinaryGarbage", [](Station& s) { s.headerBefore = garbage(4096, 3); }, 1, cannotOpen,
     After::untouched},
    {"HeaderEmpty", [](Station& s) { s.headerBefore.clear(); }, 1, cannotOpen, After::untouched},
    {"HeaderCutShort", [](Station& s) { s.headerBefore.resize(s.headerBefore.size() / 2); }, 1,
     cannotOpen, After::untouched},
    {"DataFileCutInsideASample",  // the rest of the window is filled with whole undefined words
     [](Station&) {}, 0, none, After::clean, 100,
     [](Station& s) { writeFile(s.dataPath(1), s.dataBefore(1).substr(0, 10)); }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BadInput : public testing::TestWithParam<Case> {};

TEST_P(BadInput, ClearMessageNoCrashDataSetConsistent) {
  const Case& c = GetParam();
  Station s(50, 1000, c.startSecond);
  c.change(s);
  s.reset();
  c.onDisk(s);
  const std::string headerOnDisk = readFile(s.headerPath);
  const std::string data1 = readFile(s.dataPath(1));

  const ProcessResult r = s.run();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  const std::string want = c.message(s);
  if (!want.empty()) {
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
  }

  if (c.after == After::untouched) {
    EXPECT_BYTES(s.headerPath, headerOnDisk);
    EXPECT_BYTES(s.dataPath(1), data1);
    EXPECT_BYTES(s.dataPath(2), "");
  } else if (c.after == After::headerUntouched) {
    EXPECT_BYTES(s.headerPath, headerOnDisk);
    EXPECT_EQ(readFile(s.dataPath(1)).size(), data1.size());
  } else {
    EXPECT_BYTES(s.headerPath, s.headerAfter());
    EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
    EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
    EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
  }
  auto stray = strayFiles(s);
  std::erase(stray, "sub");  // the folder that a case names as a data file
  EXPECT_EQ(stray, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace hardening
