// ddf check on data sets the real converter filled: the state and summary line of each
// finding, the turn of the year, a lock another process holds, the files left alone, the
// prometheus text read back by a parser of the exposition format, the json by Python's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "io/lock.h"
#include "run_helpers.h"

namespace {

ProcessResult ddfUtc(const std::vector<std::string>& args) {
  ProcessOptions o;
  o.env = {"TZ=UTC"};
  return runProcess(DDF_BINARY, args, o);
}

// Logger lines every 10 s from `from` (seconds of `day`, a date "2025-12-09") for n steps,
// leaving out the steps in [holeFrom, holeTo); Batt falls from 12.5 to 12.1 over the last line.
std::string loggerLines(long start, long n, long holeFrom, long holeTo) {
  std::string s;
  char line[128];
  for (long i = 0; i < n; ++i) {
    const long t = start + 10 * i;
    if (t >= holeFrom && t < holeTo) continue;
    const std::time_t tt = t;
    std::tm tm;
    ::gmtime_r(&tt, &tm);
    std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:%02d:%02d.000,G,%.1fV,%ldV,20.0V\r\n",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  i + 1 == n ? 12.1 : 12.5, i % 50);
    s += line;
  }
  return s;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? buf : path;
}

long unixOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<long>(::timegm(&tm));
}

// LB_2025 from 1 December at 10 s to the end of the year, LB_2026 its first days; the
// converter has written 9 and 10 December, with no samples from 9 December 12:00 to 12:01.
class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    station("LB", "Batt,Solar,T");
    const long day9 = unixOf(2025, 12, 9);
    convert(loggerLines(day9, 2 * 8640, day9 + 12 * 3600, day9 + 12 * 3600 + 60));
  }
  // NAME_2025 from 1 December, NAME_2026 its first 3 days, a channel for each of names.
  void station(const std::string& name, const std::string& names) {
    make(name + "_2025", "2025-12-01T00:00:00", 31 * 8640, names);
    make(name + "_2026", "2026-01-01T00:00:00", 3 * 8640, names);
  }
  void make(const std::string& set, const std::string& start, long length,
            const std::string& names = "Batt,Solar,T") {
    const long channels = std::count(names.begin(), names.end(), ',') + 1;
    const ProcessResult r = ddfRun({"create", dir / set, "--start", start, "--length", std::to_string(length),
                                    "--sampling", "10s", "--channels", std::to_string(channels), "--names", names,
                                    "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void convert(const std::string& csv) {
    dir.write("part.csv", csv);
    const ProcessResult r = runProcess(TARVIMOX_BINARY, {dir / "part.csv", base, dir / "long.csv", dir / "dt.log", "3"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  ProcessResult check(std::vector<std::string> args) {
    args.insert(args.begin(), {"check", base});
    return ddfUtc(args);
  }
  static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }
  // The first line without the performance data after " | ".
  static std::string summary(const std::string& s) {
    const std::string line = firstLine(s);
    return line.substr(0, line.find(" | "));
  }

  TempDir dir;
  const std::string base = dir / "LB";
};

TEST_F(Station, StateAndSummaryOfEachFinding) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string summary;
  };
  const std::string fresh = "2025-12-11T00:03:50";  // 4 min after the last sample
  const std::vector<Case> cases = {
      {"fresh", {"--now", fresh, "--days", "1"}, 0, "DDF OK - LB_2025: last sample 4 min ago, 0 gaps in 1 d"},
      {"stopped", {"--now", "2025-12-11T03:00:00", "--days", "1"}, 2,
       "DDF CRITICAL - LB_2025: last sample 3 h ago, 0 gaps in 1 d"},
      {"stopped, allowed", {"--now", "2025-12-11T03:00:00", "--days", "1", "--max-age", "4h"}, 0,
       "DDF OK - LB_2025: last sample 3 h ago, 0 gaps in 1 d"},
      {"nothing in the window", {"--now", "2025-12-20T00:00:00", "--days", "2"}, 2,
       "DDF CRITICAL - LB_2025: no sample in 2 d, 0 gaps in 2 d"},
      // The days before 9 December hold no sample at all: no gap before the first.
      {"gap", {"--now", fresh}, 1, "DDF WARNING - LB_2025: last sample 4 min ago, 1 gap in 7 d"},
      {"gap, allowed", {"--now", fresh, "--max-gaps", "1"}, 0,
       "DDF OK - LB_2025: last sample 4 min ago, 1 gap in 7 d"},
      {"battery low", {"--now", fresh, "--days", "1", "--min", "Batt=12.2", "--max", "Batt=13"}, 1,
       "DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; Batt 12.1 V below 12.2"},
      {"limit by number", {"--now", fresh, "--days", "1", "--max", "2=20", "--min", "1=11.8"}, 1,
       "DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; Solar 29 V above 20"},
      {"no such channel", {"--now", fresh, "--days", "1", "--min", "Wind=3"}, 3,
       "DDF UNKNOWN - LB_2025: last sample 4 min ago, 0 gaps in 1 d; --min Wind=3: LB_2025 has no channel Wind "
       "(its channels: 1 Batt, 2 Solar, 3 T)"},
      // Older years are there: the station is no typo, its year is missing.
      {"this year missing", {"--now", "2027-03-01T00:00:00"}, 2,
       "DDF CRITICAL - LB_2027: no sample in 7 d, 0 gaps in 7 d; LB_2027 missing (ddf next-year " + base +
           " --year 2027)"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = check(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(summary(r.out), c.summary) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // A base with no data set at all is most likely a wrong name: unknown.
  const ProcessResult none = ddfUtc({"check", dir / "NONE", "--now", fresh});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(summary(none.out), "DDF UNKNOWN - NONE_2025: no sample in 7 d, 0 gaps in 7 d; NONE_2025 missing (no data set "
                               "of NONE before 2025: ddf create makes one)");
  // The text form lists each channel after the summary.
  const ProcessResult r = check({"--now", fresh, "--days", "1"});
  EXPECT_NE(r.out.find("\n  channel 1 Batt: last 12.1 V at 10.12.2025 23:59:50.000, undefined 0.3 %\n"),
            std::string::npos)
      << r.out;
}

// A channel word is read as ddf dump --channel reads it: a number names the channel of that
// number even where another channel bears it as its name.
TEST_F(Station, ChannelWordsPickAsDumpPicks) {
  make("LB_2025", "2025-12-01T00:00:00", 31 * 8640, "2,Solar,T");
  const long day9 = unixOf(2025, 12, 9);
  convert(loggerLines(day9, 2 * 8640, 0, 0));
  const std::string now = "2025-12-11T00:03:50";
  ProcessResult r = check({"--now", now, "--days", "1", "--max", "2=20"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(summary(r.out), "DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; Solar 29 V above 20");
  const ProcessResult dump = ddfRun({"dump", dir / "LB_2025", "--channel", "2", "--from", "2025-12-10T23:59:50"});
  EXPECT_EQ(dump.out.substr(0, 27), "2025-12-10T23:59:50.000,29\n") << dump.out;
  // The sparkline of the index too.
  r = ddfUtc({"report", base, "-o", dir / "pages", "--now", now, "--days", "1", "--spark", "2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(readFile(dir / "pages/index.html").find("aria-label=\"Solar of LB over the window\""), std::string::npos);
}

// A yearly data set made over another year's range (a copy-paste slip in ddf create): the
// converter stores none of its year's samples there, and the check says so, with the fix.
TEST_F(Station, AYearlyDataSetOfAnotherYearIsCritical) {
  replaceInFile(dir / "LB_2026.ddf", "date{01.01.2026 00:00:00.000000}", "date{01.01.2025 00:00:00.000000}", 0);
  const long ny = unixOf(2026, 1, 1);
  convert(loggerLines(ny - 600, 120, 0, 0));
  const std::string fix = "(ddf create " + base + "_2026 --like " + base + "_2026 --year 2026 --force remakes it)";
  const std::string covers = "LB_2026 covers 01.01.2025 00:00:00 to 03.01.2025 23:59:50, not 2026: no sample of 2026 is stored ";
  // In December as next year's data set: not there for New Year.
  ProcessResult r = check({"--now", "2025-12-31T23:55:00", "--days", "1"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(summary(r.out), "DDF CRITICAL - LB_2025: last sample 0 s ago, 0 gaps in 1 d; " + covers + fix);
  // In its year: left out of the window, so last year's samples still count.
  r = check({"--now", "2026-01-01T00:05:00", "--days", "1"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(summary(r.out), "DDF CRITICAL - LB_2026: last sample 5 min ago, 0 gaps in 1 d; " + covers + fix);
  // The fix, then the same file again: stored, and all is well.
  ASSERT_EQ(ddfRun({"create", base + "_2026", "--like", base + "_2026", "--year", "2026", "--force"}).status, 0);
  convert(loggerLines(ny - 600, 120, 0, 0));
  r = check({"--now", "2026-01-01T00:14:00", "--days", "1"});
  EXPECT_EQ(summary(r.out), "DDF OK - LB_2026: last sample 4 min ago, 0 gaps in 1 d") << r.out;
}

// A station of 4 channels run with CHANNELS 3: the fourth is never written. It is named, and
// a limit on it cannot be judged: never OK.
TEST_F(Station, AChannelWithoutSamplesAndALimitWithoutAValue) {
  station("W", "Batt,Solar,T,Temp");
  dir.write("w.csv", loggerLines(unixOf(2025, 12, 10, 23), 360, 0, 0));
  const ProcessResult run = runProcess(TARVIMOX_BINARY, {dir / "w.csv", dir / "W", dir / "wl.csv", dir / "wdt.log", "3"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> now = {"--now", "2025-12-11T00:03:50", "--days", "1"};
  auto checkW = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"check", dir / "W"};
    args.insert(args.end(), now.begin(), now.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return ddfUtc(args);
  };
  ProcessResult r = checkW({"--max-age", "1h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(summary(r.out), "DDF WARNING - W_2025: last sample 4 min ago, 0 gaps in 1 d; no sample of Temp in 1 d");
  r = checkW({"--min", "Temp=-20", "--min", "Batt=11"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(summary(r.out), "DDF WARNING - W_2025: last sample 4 min ago, 0 gaps in 1 d; --min Temp=-20: no value to "
                            "judge in 1 d; no sample of Temp in 1 d");
  r = checkW({"--min", "Temp=-20", "--format", "prometheus"});
  EXPECT_NE(r.out.find("\nddf_limit_breached{station=\"W\",channel=\"4\",name=\"Temp\",unit=\"V\",limit=\"min\"} NaN\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nddf_last_value{station=\"W\",channel=\"4\",name=\"Temp\",unit=\"V\"} NaN\n"), std::string::npos);
}

// ddf report over three stations with a limit on a channel one of them lacks: that one is
// UNKNOWN with the cause, the others are judged as usual, and the stopped one's CRITICAL is
// the exit status, not hidden by the UNKNOWN.
TEST_F(Station, AReportWithALimitOneStationCannotTake) {
  station("B", "Volt,Solar,T");
  station("C", "Batt,Solar,T");
  dir.write("b.csv", loggerLines(unixOf(2025, 12, 10, 23), 360, 0, 0));
  dir.write("c.csv", loggerLines(unixOf(2025, 12, 10, 12), 360, 0, 0));  // stopped at 13:00
  for (const char* name : {"b", "c"}) {
    const std::string n(name);
    const std::string upper = n == "b" ? "B" : "C";
    const ProcessResult run = runProcess(TARVIMOX_BINARY, {dir / (n + ".csv"), dir / upper, dir / (n + "l.csv"),
                                                           dir / (n + "dt.log"), "3"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  const ProcessResult r = ddfUtc({"report", base, dir / "B", dir / "C", "-o", dir / "pages", "--now",
                                  "2025-12-11T00:03:50", "--days", "1", "--min", "Batt=11.8"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "DDF OK - LB_2025: last sample 4 min ago, 0 gaps in 1 d\n"
                   "DDF UNKNOWN - B_2025: last sample 4 min ago, 0 gaps in 1 d; --min Batt=11.8: B_2025 has no channel "
                   "Batt (its channels: 1 Volt, 2 Solar, 3 T)\n"
                   "DDF CRITICAL - C_2025: last sample 11 h ago, 0 gaps in 1 d\n");
  // A station with a fault and a limit it cannot take is CRITICAL: the fault is not hidden.
  const ProcessResult c = ddfUtc({"check", dir / "C", "--now", "2025-12-11T00:03:50", "--days", "1", "--min", "Wind=1"});
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(summary(c.out), "DDF CRITICAL - C_2025: last sample 11 h ago, 0 gaps in 1 d; --min Wind=1: C_2025 has no "
                            "channel Wind (its channels: 1 Batt, 2 Solar, 3 T)");
}

TEST_F(Station, NextYearMissingInDecemberAndAfterNewYearItsYearMissing) {
  ASSERT_EQ(::unlink((dir / "LB_2026.ddf").c_str()), 0);
  ProcessResult r = check({"--now", "2025-12-11T00:03:50", "--days", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(summary(r.out), "DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; LB_2026 missing, "
                              "New Year in 20 d (ddf next-year " + base + ")");
  // Far from New Year nobody asks for it.
  r = check({"--now", "2025-11-30T00:00:00", "--days", "1"});
  EXPECT_EQ(summary(r.out), "DDF CRITICAL - LB_2025: no sample in 1 d, 0 gaps in 1 d");
  // Once the year has turned, the runs stop: critical, with last year's sample still told.
  r = check({"--now", "2026-01-01T00:03:50", "--days", "30"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(summary(r.out), "DDF CRITICAL - LB_2026: last sample 21 d ago, 1 gap in 30 d; LB_2026 missing "
                            "(ddf next-year " + base + " --year 2026)");
}

TEST_F(Station, BaseGivenWithItsYearGetsTheHint) {
  const ProcessResult r = ddfUtc({"check", dir / "LB_2025", "--now", "2025-12-11T00:03:50"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(summary(r.out), "DDF UNKNOWN - LB_2025_2025: no sample in 7 d, 0 gaps in 7 d; LB_2025_2025 missing: " +
                                  dir / "LB_2025.ddf exists: BASE is the name without _YEAR (" + base + ")");
}

TEST_F(Station, AGapAcrossNewYearIsOneGapOverBothDataSets) {
  // 31 December 23:50 to 1 January 00:10, nothing from 23:59:30 to 00:00:30.
  const long ny = unixOf(2026, 1, 1);
  convert(loggerLines(ny - 600, 120, ny - 30, ny + 30));
  dir.write("check.json", check({"--now", "2026-01-01T00:14:00", "--days", "1", "--format", "json"}).out);
  const ProcessResult py = runProcess("/usr/bin/python3", {"-c", R"(
import json, sys
d = json.loads(open(sys.argv[1]).read())
print(d["state"], d["gaps"]["count"], d["gaps"]["longest_seconds"], d["gaps"]["total_seconds"],
      [p.rsplit("/", 1)[1] for p in d["read"]], d["last_sample"]["time"], d["last_sample"]["timestamp"],
      d["next_year"]["present"], d["channels"][0]["name"], d["channels"][0]["last_value"])
)", dir / "check.json"});
  ASSERT_EQ(py.status, 0) << py.err << readFile(dir / "check.json");
  // The window starts on 31 December 00:14, long after 10 December: no gap before 23:50.
  EXPECT_EQ(py.out, "WARNING 1 60 60 ['LB_2025', 'LB_2026'] 01.01.2026 00:09:50.000 " + std::to_string(ny + 590) +
                        " False Batt 12.1\n");
}

TEST_F(Station, ALockHeldTooLongIsCriticalAndNothingIsWritten) {
  const std::string lockPath = dir / "LB_2025.lock";
  const auto before = dirContents(dir.path());
  struct stat st;
  const bool hadLock = ::stat(lockPath.c_str(), &st) == 0;
  io::UniqueFd lockFd;
  ASSERT_EQ(io::openLockFile(lockPath, lockFd), 0);
  const int fd = lockFd.get();
  ASSERT_EQ(io::tryLock(fd), 0);
  // Taken an hour ago, as the holder's stamp says.
  const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::futimens(fd, hourAgo), 0);
  ProcessResult r = check({"--now", "2025-12-11T00:03:50", "--days", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(summary(r.out), "DDF CRITICAL - LB_2025: last sample 4 min ago, 0 gaps in 1 d; LB_2025 locked for 1 h, "
                              "over 30 min (" + lockPath + ")");
  r = check({"--now", "2025-12-11T00:03:50", "--days", "1", "--stuck", "2h"});
  EXPECT_EQ(r.status, 0) << r.out;
  // A run under way holds it too, but not for long.
  io::markTaken(fd);
  r = check({"--now", "2025-12-11T00:03:50", "--days", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  lockFd.close();
  if (!hadLock) {
    ASSERT_EQ(::unlink(lockPath.c_str()), 0);
  }
  EXPECT_EQ(dirContents(dir.path()), before);
  // No lock file is made by a check, nor anything else.
  const auto names = listDir(dir.path());
  check({"--now", "2025-12-11T00:03:50", "--format", "json"});
  check({"--now", "2025-12-11T00:03:50", "--format", "prometheus"});
  EXPECT_EQ(listDir(dir.path()), names);
  EXPECT_EQ(dirContents(dir.path()), before);
}

TEST_F(Station, DataFilesOfAnotherSizeThanTheHeaderSays) {
  ASSERT_EQ(::truncate((dir / "LB_2025.2").c_str(), 1000), 0);
  ASSERT_EQ(::unlink((dir / "LB_2025.3").c_str()), 0);
  const ProcessResult r = check({"--now", "2025-12-11T00:03:50", "--days", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(summary(r.out), "DDF CRITICAL - LB_2025: last sample 4 min ago, 0 gaps in 1 d; LB_2025.3 missing; "
                              "LB_2025.2 holds 1000 bytes, the header says 1071360");
}

// The exposition format: "# HELP name text", "# TYPE name gauge", then samples
// name{label="value",...} number, label values with \\, \" and \n escaped. Fails the test on
// a line of any other form and on a sample before its family's TYPE.
std::map<std::string, double> parseExposition(const std::string& text) {
  std::map<std::string, double> samples;
  std::string typed;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "unfinished last line";
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("# TYPE ", 0) == 0) {
      const std::string rest = line.substr(7);
      EXPECT_EQ(rest.substr(rest.find(' ')), " gauge") << line;
      typed = rest.substr(0, rest.find(' '));
      continue;
    }
    if (line.rfind("#", 0) == 0) continue;
    std::size_t p = 0;
    while (p < line.size() && (std::isalnum(static_cast<unsigned char>(line[p])) || line[p] == '_')) ++p;
    const std::string name = line.substr(0, p);
    EXPECT_EQ(name, typed) << "sample before its TYPE: " << line;
    std::string key = name;
    if (p < line.size() && line[p] == '{') {
      key += '{';
      for (++p; p < line.size() && line[p] != '}';) {
        const std::size_t eq = line.find("=\"", p);
        if (eq == std::string::npos) {
          ADD_FAILURE() << "bad label: " << line;
          return samples;
        }
        key += line.substr(p, eq - p) + "=";
        std::string value;
        for (p = eq + 2; p < line.size() && line[p] != '"'; ++p) {
          if (line[p] == '\\' && p + 1 < line.size()) {
            ++p;
            value += line[p] == 'n' ? '\n' : line[p];
          } else {
            value += line[p];
          }
        }
        key += value;
        ++p;  // the closing quote
        if (p < line.size() && line[p] == ',') key += ',', ++p;
      }
      key += '}';
      ++p;
    }
    EXPECT_EQ(line[p], ' ') << line;
    char* stop = nullptr;
    const double v = std::strtod(line.c_str() + p + 1, &stop);
    EXPECT_EQ(*stop, '\0') << line;
    samples[key] = v;
  }
  return samples;
}

TEST_F(Station, PrometheusTextReadsBack) {
  const ProcessResult r = check({"--now", "2025-12-11T00:03:50", "--days", "1", "--min", "Batt=12.2", "--format", "prometheus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(firstLine(r.out), "# DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; Batt 12.1 V below 12.2");
  const auto m = parseExposition(r.out);
  const std::string st = "station=LB";
  const std::map<std::string, double> expected = {
      {"ddf_check_status{" + st + "}", 1},
      {"ddf_dataset_info{" + st + ",dataset=LB_2025,path=" + realPath(dir.path()) + "/LB_2025}", 1},
      {"ddf_last_sample_timestamp_seconds{" + st + "}", double(unixOf(2025, 12, 10, 23, 59, 50))},
      {"ddf_last_sample_age_seconds{" + st + "}", 240},
      {"ddf_gaps{" + st + "}", 0},
      {"ddf_gap_longest_seconds{" + st + "}", 0},
      {"ddf_gap_seconds{" + st + "}", 0},
      {"ddf_last_value{" + st + ",channel=1,name=Batt,unit=V}", 12.1},
      {"ddf_last_value{" + st + ",channel=2,name=Solar,unit=V}", 29},
      {"ddf_last_value{" + st + ",channel=3,name=T,unit=V}", 20},
      {"ddf_limit_min{" + st + ",channel=1,name=Batt,unit=V}", 12.2},
      {"ddf_limit_breached{" + st + ",channel=1,name=Batt,unit=V,limit=min}", 1},
      {"ddf_next_year_present{" + st + "}", 1},
      {"ddf_lock_held_seconds{" + st + "}", 0},
      {"ddf_size_mismatches{" + st + "}", 0},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(m.count(key), 1u) << key << "\n" << r.out;
    EXPECT_DOUBLE_EQ(m.at(key), value) << key;
  }
  // 24 slots of the day's 8641 (both ends in) after the last sample, and none before it, undefined.
  EXPECT_NEAR(m.at("ddf_undefined_ratio{" + st + ",channel=1,name=Batt,unit=V}"), 24.0 / 8641, 1e-12);
  // Nothing else: the series are those above and the other two channels' ratios.
  EXPECT_EQ(m.size(), expected.size() + 3) << r.out;
}

// The same limit given twice, or twice on one channel by number and by name, is one series:
// the tightest.
TEST_F(Station, RepeatedLimitsAreMerged) {
  const ProcessResult r = check({"--now", "2025-12-11T00:03:50", "--days", "1", "--min", "Batt=11", "--min", "1=11",
                                 "--min", "Batt=12.2", "--max", "1=13", "--format", "prometheus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(firstLine(r.out), "# DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; Batt 12.1 V below 12.2");
  const auto m = parseExposition(r.out);
  std::vector<std::string> limits;
  for (const auto& [key, value] : m)
    if (key.rfind("ddf_limit", 0) == 0) limits.push_back(key + " " + std::to_string(value));
  EXPECT_EQ(limits, (std::vector<std::string>{
                        "ddf_limit_breached{station=LB,channel=1,name=Batt,unit=V,limit=max} 0.000000",
                        "ddf_limit_breached{station=LB,channel=1,name=Batt,unit=V,limit=min} 1.000000",
                        "ddf_limit_max{station=LB,channel=1,name=Batt,unit=V} 13.000000",
                        "ddf_limit_min{station=LB,channel=1,name=Batt,unit=V} 12.200000",
                    }));
}

// Each series keeps its labels over New Year and in another working folder: the year and the
// path are only in ddf_dataset_info.
TEST_F(Station, SeriesStayOverNewYearAndFromAnotherFolder) {
  const long ny = unixOf(2026, 1, 1);
  convert(loggerLines(ny - 600, 120, 0, 0));
  auto series = [&](const std::string& now, const std::string& cwd, const std::string& base) {
    ProcessOptions po;
    po.env = {"TZ=UTC"};
    po.cwd = cwd;
    const ProcessResult r = runProcess(DDF_BINARY, {"check", base, "--now", now, "--days", "1", "--min", "Batt=12",
                                                    "--format", "prometheus"}, po);
    std::set<std::string> keys;
    for (const auto& [key, value] : parseExposition(r.out))
      if (key.rfind("ddf_dataset_info", 0) != 0) keys.insert(key);
    return keys;
  };
  const auto before = series("2025-12-31T23:55:00", dir.path(), "LB");
  EXPECT_EQ(before.size(), 17u);
  EXPECT_EQ(series("2026-01-01T00:05:00", dir.path(), "LB"), before);
  EXPECT_EQ(series("2026-01-01T00:05:00", "/", dir / "LB"), before);
}

TEST(Check, BadCommandLinesAreUnknownForMonitoring) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check"}, {"check", dir / "LB", "--days", "0"}, {"check", dir / "LB", "--min", "Batt"},
           {"check", dir / "LB", "--format", "xml"}, {"check", dir / "LB", "--max-age", "soon"}}) {
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 3) << args.back();
    EXPECT_EQ(r.err.rfind("ddf check: ", 0), 0u) << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    // The plugin line on standard output, with the same words.
    EXPECT_EQ(r.out, "DDF UNKNOWN - " + r.err.substr(11)) << r.out;
  }
  const ProcessResult bogus = ddfRun({"check", dir / "LB", "--bogus"});
  EXPECT_EQ(bogus.status, 3);
  EXPECT_EQ(bogus.out, "DDF UNKNOWN - unknown option '--bogus'\n");
  const ProcessResult help = ddfRun({"check", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: ddf check BASE", 0), 0u);
  EXPECT_NE(help.out.find("\nExit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("Exit status: 0 done"), std::string::npos) << help.out;
}

}  // namespace
