// ddf check on data sets the real converter filled: the state and summary line of each
// finding, the turn of the year, a lock another process holds, the files left alone, the
// prometheus text read back by a parser of the exposition format, the json by Python's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>

#include "lock.h"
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
    make("LB_2025", "2025-12-01T00:00:00", 31 * 8640);
    make("LB_2026", "2026-01-01T00:00:00", 3 * 8640);
    const long day9 = unixOf(2025, 12, 9);
    convert(loggerLines(day9, 2 * 8640, day9 + 12 * 3600, day9 + 12 * 3600 + 60));
  }
  void make(const std::string& set, const std::string& start, long length) {
    const ProcessResult r = ddfRun({"create", dir / set, "--start", start, "--length", std::to_string(length),
                                    "--sampling", "10s", "--channels", "3", "--names", "Batt,Solar,T"});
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
       "DDF UNKNOWN - LB_2025: last sample 4 min ago, 0 gaps in 1 d; --min Wind=3: no such channel"},
      {"this year missing", {"--now", "2027-03-01T00:00:00"}, 3,
       "DDF UNKNOWN - LB_2027: no sample in 7 d, 0 gaps in 7 d; LB_2027 missing"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = check(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(firstLine(r.out), c.summary) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // The text form lists each channel after the summary.
  const ProcessResult r = check({"--now", fresh, "--days", "1"});
  EXPECT_NE(r.out.find("\n  channel 1 Batt: last 12.1 V at 10.12.2025 23:59:50.000, undefined 0.3 %\n"),
            std::string::npos)
      << r.out;
}

TEST_F(Station, NextYearMissingInDecemberAndAfterNewYearItsYearMissing) {
  ASSERT_EQ(::unlink((dir / "LB_2026.ddf").c_str()), 0);
  ProcessResult r = check({"--now", "2025-12-11T00:03:50", "--days", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(firstLine(r.out), "DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; LB_2026 missing, "
                              "New Year in 20 d (ddf next-year " + base + ")");
  // Far from New Year nobody asks for it.
  r = check({"--now", "2025-11-30T00:00:00", "--days", "1"});
  EXPECT_EQ(firstLine(r.out), "DDF CRITICAL - LB_2025: no sample in 1 d, 0 gaps in 1 d");
  // Once the year has turned, the runs stop: critical, with last year's sample still told.
  r = check({"--now", "2026-01-01T00:03:50", "--days", "30"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(firstLine(r.out), "DDF CRITICAL - LB_2026: last sample 21 d ago, 1 gap in 30 d; LB_2026 missing");
}

TEST_F(Station, BaseGivenWithItsYearGetsTheHint) {
  const ProcessResult r = ddfUtc({"check", dir / "LB_2025", "--now", "2025-12-11T00:03:50"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(firstLine(r.out), "DDF UNKNOWN - LB_2025_2025: no sample in 7 d, 0 gaps in 7 d; LB_2025_2025 missing: " +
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
  EXPECT_EQ(firstLine(r.out), "DDF CRITICAL - LB_2025: last sample 4 min ago, 0 gaps in 1 d; LB_2025 locked for 1 h, "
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
  EXPECT_EQ(firstLine(r.out), "DDF CRITICAL - LB_2025: last sample 4 min ago, 0 gaps in 1 d; LB_2025.3 missing; "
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
  const std::string ds = "dataset=" + base + "_2025";
  const std::map<std::string, double> expected = {
      {"ddf_check_status{" + ds + "}", 1},
      {"ddf_last_sample_timestamp_seconds{" + ds + "}", double(unixOf(2025, 12, 10, 23, 59, 50))},
      {"ddf_last_sample_age_seconds{" + ds + "}", 240},
      {"ddf_gaps{" + ds + "}", 0},
      {"ddf_gap_longest_seconds{" + ds + "}", 0},
      {"ddf_gap_seconds{" + ds + "}", 0},
      {"ddf_last_value{" + ds + ",channel=1,name=Batt}", 12.1},
      {"ddf_last_value{" + ds + ",channel=2,name=Solar}", 29},
      {"ddf_last_value{" + ds + ",channel=3,name=T}", 20},
      {"ddf_limit_breached{" + ds + ",channel=Batt,limit=min,value=12.2}", 1},
      {"ddf_next_year_present{" + ds + ",next=" + base + "_2026}", 1},
      {"ddf_lock_held_seconds{" + ds + "}", 0},
      {"ddf_size_mismatches{" + ds + "}", 0},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(m.count(key), 1u) << key << "\n" << r.out;
    EXPECT_DOUBLE_EQ(m.at(key), value) << key;
  }
  // 24 slots of the day's 8641 (both ends in) after the last sample, and none before it, undefined.
  EXPECT_NEAR(m.at("ddf_undefined_ratio{" + ds + ",channel=1,name=Batt}"), 24.0 / 8641, 1e-12);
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
  }
  const ProcessResult help = ddfRun({"check", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: ddf check BASE", 0), 0u);
  EXPECT_NE(help.out.find("\nExit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("Exit status: 0 done"), std::string::npos) << help.out;
}

}  // namespace
