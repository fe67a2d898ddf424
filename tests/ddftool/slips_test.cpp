// Slips that cost a station its samples silently, caught by ddf create and ddf next-year: a
// yearly name over another year's range, one unit for channels of different kinds, a year
// left missing after New Year; and the converter's hint for a base given with ".ddf".
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace {

struct CreateCase {
  const char* name;
  std::vector<std::string> args;  // after "create", the data set name first (in the folder)
  int status;
  std::string out;  // "" when refused
  std::string err;  // the folder written as DIR/
};

std::string inDir(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("DIR/"); at != std::string::npos; at = text.find("DIR/", at))
    text.replace(at, 4, dir + "/");
  return text;
}

TEST(Slips, AYearlyNameMustMatchItsRange) {
  const std::string fix = ", or --any-range to make it as it is\n";
  const CreateCase cases[] = {
      {"copy-paste slip: --like M_2027 --year 2027 for M_2028",
       {"M_2028", "--like", "DIR/M_2027", "--year", "2027"},
       2, "",
       "ddf create: the name 'DIR/M_2028' is of the year 2028, but its range 01.01.2027 "
       "00:00:00.000 .. 31.12.2027 23:00:00.000 lies outside 2028\n"
       "  give --year 2028 (or no range: --like then makes that year)" + fix},
      {"--like with no range takes the name's year", {"M_2028", "--like", "DIR/M_2027"}, 0,
       "Created DIR/M_2028.ddf: 2 channels of 8784 samples (f4, 1h) from 01.01.2028 "
       "00:00:00.000 to 31.12.2028 23:00:00.000, like DIR/M_2027\n",
       ""},
      {"--year of another year", {"Q_2025", "--year", "2024", "--channels", "1", "--sampling", "1h"},
       2, "",
       "ddf create: the name 'DIR/Q_2025' is of the year 2025, but its range 01.01.2024 "
       "00:00:00.000 .. 31.12.2024 23:00:00.000 lies outside 2025\n  give --year 2025" + fix},
      {"a range that ends just before the year",
       {"Q_2030", "--start", "2029-12-31T23:59:50", "--length", "10", "--channels", "1"}, 2, "",
       "ddf create: the name 'DIR/Q_2030' is of the year 2030, but its range 31.12.2029 "
       "23:59:50.000 .. 31.12.2029 23:59:59.000 lies outside 2030\n  give --year 2030" + fix},
      {"a range whose last slot begins in the year",
       {"Q_2030", "--start", "2029-12-31T23:59:50", "--length", "11", "--channels", "1"}, 0,
       "Created DIR/Q_2030.ddf: 1 channels of 11 samples (f4, 1s) from 31.12.2029 23:59:50.000 "
       "to 01.01.2030 00:00:00.000\n",
       ""},
      {"--any-range lets it through",
       {"Q_2025", "--year", "2024", "--channels", "1", "--sampling", "1h", "--any-range"}, 0,
       "Created DIR/Q_2025.ddf: 1 channels of 8784 samples (f4, 1h) from 01.01.2024 "
       "00:00:00.000 to 31.12.2024 23:00:00.000\n",
       ""},
      {"a name that is no yearly name", {"Q_02025", "--year", "2024", "--channels", "1", "--sampling", "1d"},
       0,
       "Created DIR/Q_02025.ddf: 1 channels of 366 samples (f4, 1d) from 01.01.2024 "
       "00:00:00.000 to 31.12.2024 00:00:00.000\n",
       ""},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(ddfRun({"create", dir / "M_2027", "--year", "2027", "--channels", "2", "--sampling", "1h"}).status, 0);
    const auto before = dirContents(dir.path());
    std::vector<std::string> args = {"create", dir / c.args[0]};
    for (std::size_t i = 1; i < c.args.size(); ++i) args.push_back(inDir(c.args[i], dir.path()));
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, inDir(c.out, dir.path()));
    EXPECT_EQ(r.err, inDir(c.err, dir.path()));
    if (c.status != 0) {
      EXPECT_TRUE(dirContents(dir.path()) == before) << "nothing is made";
    }
  }
}

// The units of the header's channel sections, in order.
std::string units(const std::string& header) {
  std::string s;
  for (std::size_t at = header.find(" unit{"); at != std::string::npos; at = header.find(" unit{", at + 1))
    s += header.substr(at + 6, header.find('}', at) - at - 6) + ";";
  return s;
}

TEST(Slips, OneUnitPerChannel) {
  TempDir dir;
  ProcessResult r = ddfRun({"create", dir / "S_2025", "--year", "2025", "--channels", "3", "--sampling", "1d",
                            "--names", "Current,Temp,Batt", "--units", "A,degC,V"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(units(readFile(dir / "S_2025.ddf")), "A;degC;V;");
  // --like keeps each channel's own unit, and so does next-year.
  r = ddfRun({"create", dir / "S_2026", "--like", dir / "S_2025"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(units(readFile(dir / "S_2026.ddf")), "A;degC;V;");
  r = ddfRun({"next-year", dir / "S", "--year", "2027"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(units(readFile(dir / "S_2027.ddf")), "A;degC;V;");
  // Refused: a count that does not match, both forms, --units beside --like.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--channels", "3", "--units", "A,V"}, "ddf create: --units: expected 3 units, got 2\n"},
      {{"--channels", "2", "--units", "A,V", "--unit", "V"},
       "ddf create: give --unit (one for every channel) or --units (one per channel), not both\n"},
      {{"--like", dir / "S_2025", "--units", "A,V,V"},
       "ddf create: --units goes without --like: --like copies the channels\n"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"create", dir / "R", "--start", "2025-01-01", "--length", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = ddfRun(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists(dir / "R.ddf"));
  }
}

int thisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm tm;
  ::localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

std::string created(const std::string& dir, const std::string& base, int year, const std::string& like) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const std::string y = std::to_string(year);
  return "Created " + dir + "/" + base + "_" + y + ".ddf: 1 channels of " + (leap ? "366" : "365") +
         " samples (f4, 1d) from 01.01." + y + " 00:00:00.000 to 31.12." + y +
         " 00:00:00.000, like " + dir + "/" + like + "\n";
}

// Without --year, next-year makes every year after the newest up to the next one, each like
// the one before it, one line each; then nothing.
TEST(Slips, NextYearMakesEveryMissingYear) {
  const int year = thisYear();
  TempDir dir;
  const std::string last = "O_" + std::to_string(year - 1);
  ASSERT_EQ(ddfRun({"create", dir / last, "--year", std::to_string(year - 1), "--channels", "1", "--sampling", "1d"}).status, 0);
  ProcessResult r = ddfRun({"next-year", dir / "O"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, created(dir.path(), "O", year, last) +
                       created(dir.path(), "O", year + 1, "O_" + std::to_string(year)));
  EXPECT_EQ(r.err, "");
  const auto before = dirContents(dir.path());
  r = ddfRun({"next-year", dir / "O"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, dir / ("O_" + std::to_string(year + 1) + ".ddf exists already: nothing to do\n"));
  EXPECT_TRUE(dirContents(dir.path()) == before);
}

// A DDF_BASE given with ".ddf": the converter's cause line says what the base is.
TEST(Slips, ABaseWithTheExtensionIsToldSo) {
  TempDir dir;
  std::string csv;
  for (int i = 0; i < 8; ++i) csv += "2025-03-05T14:07:0" + std::to_string(i) + ".250,G,1V\n";
  dir.write("part.csv", csv);
  ProcessOptions o;
  o.cwd = dir.path();
  const ProcessResult r = runProcess(TARVIMOX_BINARY, {"part.csv", "B.ddf", "long.csv", "dt.log", "1"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "The number of samples: 8\nCan not open output file file : B.ddf_2025\n"
                   "  B.ddf_2025.ddf: No such file or directory; DDF_BASE is the name without .ddf (B)\n");
}

// A name with a drive-like prefix ("x:LB_2025"): the header reader takes "x:" as the folder,
// so the header's values are written as it will compare them; the data set creates, reopens
// and takes a converter run.
TEST(Slips, ANameWithADriveLikePrefixCreatesAndReopens) {
  const struct {
    const char* name;
    const char* base;  // for the converter, or ""
    const char* fileValue;
  } cases[] = {{"x:LB_2025", "x:LB", "LB_2025"}, {"C:h", "", "h"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProcessOptions o;
    o.cwd = dir.path();
    ProcessResult r = runProcess(DDF_BINARY, {"create", c.name, "--year", "2025", "--channels", "1",
                                              "--sampling", "1h", "--any-range"}, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string header = readFile(dir / (std::string(c.name) + ".ddf"));
    EXPECT_NE(header.find(std::string(" file{") + c.fileValue + "}\n"), std::string::npos) << header;
    EXPECT_NE(header.find(std::string(" file{") + c.fileValue + ".1}\n"), std::string::npos) << header;
    r = runProcess(DDF_BINARY, {"info", c.name}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing but the data set is left: no folder beside.
    std::string entries;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      entries += e.path().filename().string() + " ";
    const std::string n = c.name;
    EXPECT_EQ(entries.size(), (n + ".1 " + n + ".ddf " + n + ".lock ").size()) << entries;
    if (*c.base == '\0') continue;
    std::string csv;
    for (int i = 0; i < 8; ++i) csv += "2025-03-05T14:0" + std::to_string(i) + ":00.000,G,1.5V\n";
    dir.write("part.csv", csv);
    r = runProcess(TARVIMOX_BINARY, {"part.csv", c.base, "long.csv", "dt.log", "1"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    r = runProcess(DDF_BINARY, {"dump", c.name, "--defined"}, o);
    EXPECT_EQ(r.out, "2025-03-05T14:00:00.000,1.5\n");
  }
}

}  // namespace
