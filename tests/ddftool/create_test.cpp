// `ddf create`, `ddf create --like` and `ddf next-year` on temporary directories: the bytes on
// disk, what a replace keeps, the data set's lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <thread>

#include "ddf/ddf.h"
#include "run_helpers.h"

TEST(DdfTool, CreateWritesTheHeaderAndUndefinedSamples) {
  TempDir dir;
  const ProcessResult r =
      ddfRun({"create", dir / "ST01_2025.ddf", "--start", "05.03.2025 14:00:00", "--length", "6", "--channels", "2",
              "--code", "u3", "--sampling", "10s", "--names", "In,Out", "--unit", "mV", "--site", "Hut 7",
              "--latitude", "50.25", "--longitude", "19.5", "--height", "350 m", "--comment", "a}b"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress indicator when standard error is no terminal
  EXPECT_EQ(r.out, "Created " + dir / "ST01_2025.ddf" +
                       ": 2 channels of 6 samples (u3, 10s) from 05.03.2025 14:00:00.000 to 05.03.2025 "
                       "14:00:50.000\n");
  const std::string channel =
      "[channel]\n offset{0}\n length{6}\n channel{@}\n name{#}\n unit{mV}\n sensitivity{1}\n scale{1}\n"
      " base{0}\n rotation{0}\n delay{0s}\n code{u3}\n comment*{}\n file{ST01_2025.@}\n";
  auto section = [&](const char* n, const char* name) {
    std::string s = channel;
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, n);
    s.replace(s.find('#'), 1, name);
    return s;
  };
  EXPECT_EQ(readFile(dir / "ST01_2025.ddf"),
            "#ddfTXT0\n[info]\n version{100}\n date{05.03.2025 14:00:00.000000}\n sampling{10s}\n length{6}\n"
            " channels{2}\n site{Hut 7}\n latitude{50.25}\n longitude{19.5}\n height{350 m}\n comment*{a}}b}\n"
            " file{ST01_2025}\n" +
                section("1", "In") + section("2", "Out") + "[]\n");
  EXPECT_EQ(readFile(dir / "ST01_2025.1"), std::string(18, '\xff'));
  EXPECT_EQ(readFile(dir / "ST01_2025.2"), std::string(18, '\xff'));
  EXPECT_EQ(dir.contents().size(), 3u);  // no temporary file left
}

TEST(DdfTool, CreateReplacesOnlyWithForce) {
  TempDir dir;
  const std::string name = dir / "s";
  ASSERT_EQ(ddfRun({"create", name, "--start", "1.1.2025 0:0:0", "--length", "3", "--channels", "1"}).status, 0);
  EXPECT_EQ(readFile(name + ".1"), std::string("\x99\x76\x16\x7f\x99\x76\x16\x7f\x99\x76\x16\x7f", 12));
  const std::string header = readFile(name + ".ddf");
  const std::vector<std::string> again = {"create", name, "--start", "1.1.2025 0:0:0", "--length", "2",
                                          "--channels", "1", "--code", "u2"};
  EXPECT_EQ(ddfRun(again).status, 1);
  EXPECT_EQ(readFile(name + ".ddf"), header);
  std::vector<std::string> forced = again;
  forced.push_back("--force");
  EXPECT_EQ(ddfRun(forced).status, 0);
  // The new data file has a name of its own; the old one went after the header's rename.
  EXPECT_NE(readFile(name + ".ddf").find(" length{2}\n"), std::string::npos);
  EXPECT_NE(readFile(name + ".ddf").find(" file{s.1r}\n"), std::string::npos);
  EXPECT_EQ(readFile(name + ".1r"), std::string(4, '\xff'));
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"s.1r", "s.ddf", "s.lock"}));
  // A replace of that takes the first name again.
  EXPECT_EQ(ddfRun(forced).status, 0);
  EXPECT_NE(readFile(name + ".ddf").find(" file{s.1}\n"), std::string::npos);
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"s.1", "s.ddf", "s.lock"}));
}

// Only the header missing: no data set, but the data files of the old one are named and kept; a
// replace on a full disk (the file size limit here) keeps the old data set whole, header and
// data files, and leaves nothing of the new one.
TEST(DdfTool, CreateKeepsWhatExistsAndAFailedReplaceKeepsTheOld) {
  TempDir dir;
  const std::string name = dir / "s";
  const std::vector<std::string> make = {"create", name, "--start", "1.1.2025 0:0:0", "--length", "3",
                                         "--channels", "2"};
  ASSERT_EQ(ddfRun(make).status, 0);
  writeFile(name + ".2", "samples");
  std::filesystem::rename(name + ".ddf", dir / "away.ddf");
  ProcessResult r = ddfRun(make);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddf create: data set '" + name + "' has no header, but files it would make exist: '" +
                       name + ".1', '" + name + ".2' (--force replaces them)\n");
  EXPECT_EQ(readFile(name + ".2"), "samples");
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"away.ddf", "s.1", "s.2", "s.lock"}));

  std::filesystem::rename(dir / "away.ddf", name + ".ddf");
  const std::string header = readFile(name + ".ddf");
  std::vector<std::string> bigger = {"create", name, "--start", "1.1.2025 0:0:0", "--length", "100000",
                                     "--channels", "2", "--force"};
  ProcessOptions full;
  full.fileSizeLimit = 1000;
  r = runProcess(DDF_BINARY, bigger, full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddf create: cannot write data set '" + name +
                       "': writing a data file failed (status 14): " + dir / ".s.new/s.1r" +
                       ": File too large\n");
  EXPECT_EQ(readFile(name + ".ddf"), header);
  EXPECT_EQ(readFile(name + ".2"), "samples");
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"s.1", "s.2", "s.ddf", "s.lock"}));
}

TEST(DdfTool, CreateRefusesNamesAHeaderCannotGiveBack) {
  TempDir dir;
  for (const std::string bad : {"a  b", "a\tb", " a"}) {
    const ProcessResult r = ddfRun({"create", dir / bad, "--year", "2025", "--channels", "1"});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.err, "ddf create: the name '" + dir / bad +
                         "' cannot be read back from a header (a blank at either end, two blanks in "
                         "a row, a tab or a line end)\n");
  }
  EXPECT_TRUE(listDir(dir.path()).empty());
}

// Another program writing the data set holds its lock: create --force says so once, waits,
// leaves the old files alone meanwhile, and replaces the data set once the lock is free.
TEST(DdfTool, CreateWaitsForTheDataSetsLock) {
  TempDir dir;
  const std::string name = dir / "s";
  ASSERT_EQ(ddfRun({"create", name, "--start", "1.1.2025 0:0:0", "--length", "3", "--channels", "1"}).status, 0);
  const std::string header = readFile(name + ".ddf");
  ddf held;
  ASSERT_TRUE(held.open(name));
  std::string seenWhileWaiting;
  std::thread release([&] {
    ::usleep(300000);
    seenWhileWaiting = readFile(name + ".ddf");
    held.close();
  });
  const ProcessResult r = ddfRun({"create", name, "--start", "1.1.2025 0:0:0", "--length", "2",
                                  "--channels", "1", "--force"});
  release.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ddf create: waiting for " + name + ".lock: another program holds its lock\n");
  EXPECT_EQ(seenWhileWaiting, header);
  EXPECT_NE(readFile(name + ".ddf").find(" length{2}\n"), std::string::npos);
}

TEST(DdfTool, CreateYearHoldsEveryInstantOfTheYear) {
  struct Case {
    const char* year;
    const char* sampling;
    int length;  // steps from 1 January to the next 1 January, rounded up
  };
  const Case cases[] = {{"2024", "1h", 8784}, {"2025", "7h", 1252}, {"2100", "1d", 365}, {"2023", "1m 30s", 350400}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = dir / "y";
    const ProcessResult r = ddfRun({"create", name, "--year", c.year, "--channels", "1", "--code", "u2",
                                    "--sampling", c.sampling});
    ASSERT_EQ(r.status, 0) << r.err;
    iddf h;
    ASSERT_TRUE(h.open(name));
    EXPECT_EQ(h.Length(), c.length) << c.year;
    EXPECT_EQ(h.Date().getstr(0), std::string("01.01.") + c.year + " 00:00:00");
    EXPECT_EQ(readFile(name + ".1").size(), 2u * static_cast<unsigned>(c.length));
  }
}

// Replaces the value of the first key that begins with open ("date{") by value.
void replaceInHeader(std::string& h, const std::string& open, const std::string& value) {
  const std::size_t at = h.find("\n " + open) + 2 + open.size();
  h.replace(at, h.find('}', at) - at, value);
}

// ddf create --like and ddf next-year: the new header is the old one with its name, start and
// length, the data files are undefined words, and next-year does nothing a second time.
TEST(DdfTool, CreateLikeAndNextYearCopyTheShape) {
  TempDir dir;
  const std::string t = dir / "T_2025";
  ProcessResult r = ddfRun({"create", t, "--year", "2025", "--sampling", "1h", "--channels", "2", "--code", "u3",
                            "--names", "Batt,Solar", "--unit", "mV", "--sensitivity", "0.001", "--site", "Hill",
                            "--comment", "roof"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string tmpl = readFile(t + ".ddf");
  auto renamed = [&](const std::string& to, const std::string& date, int length) {
    std::string h = tmpl;
    for (std::size_t at; (at = h.find("T_2025")) != std::string::npos;) h.replace(at, 6, to);
    replaceInHeader(h, "date{", date);
    for (std::size_t at = 0; (at = h.find("length{8760}", at)) != std::string::npos; at += 7)
      h.replace(at, 12, "length{" + std::to_string(length) + "}");
    return h;
  };
  const std::string undefined3(3 * 8760, '\xFF');

  r = ddfRun({"create", dir / "N", "--like", t, "--start", "2026-01-01", "--length", "3", "--comment", "moved"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want = renamed("N", "01.01.2026 00:00:00.000000", 3);
  replaceInHeader(want, "comment*{", "moved");
  EXPECT_EQ(readFile(dir / "N.ddf"), want);
  EXPECT_EQ(readFile(dir / "N.1"), std::string(9, '\xFF'));
  EXPECT_EQ(r.out, "Created " + dir / "N.ddf: 2 channels of 3 samples (u3, 1h) from 01.01.2026 00:00:00.000 to "
                   "01.01.2026 02:00:00.000, like " + t + "\n");
  r = ddfRun({"create", dir / "M", "--like", t, "--year", "2026", "--names", "x,y"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ddf create: --names goes without --like: --like copies the channels\n");

  r = ddfRun({"next-year", dir / "T", "--year", "2026"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created " + dir / "T_2026.ddf: 2 channels of 8760 samples (u3, 1h) from 01.01.2026 00:00:00.000 to "
                   "31.12.2026 23:00:00.000, like " + t + "\n");
  EXPECT_EQ(readFile(dir / "T_2026.ddf"), renamed("T_2026", "01.01.2026 00:00:00.000000", 8760));
  EXPECT_TRUE(readFile(dir / "T_2026.2") == undefined3);
  const auto before = dirContents(dir.path());
  r = ddfRun({"next-year", dir / "T", "--year", "2026"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, dir / "T_2026.ddf exists already: nothing to do\n");
  EXPECT_TRUE(dirContents(dir.path()) == before);
  // The newest year before the one asked for is the model; 2028 is a leap year.
  r = ddfRun({"next-year", dir / "T", "--year", "2028"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("8784 samples"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", like " + dir / "T_2026\n"), std::string::npos) << r.out;
  // Without --year: the year after this one by the local clock.
  const std::time_t now = std::time(nullptr);
  std::tm tm;
  ::localtime_r(&now, &tm);
  const std::string next = dir / ("T_" + std::to_string(tm.tm_year + 1900 + 1));
  if (!exists(next + ".ddf")) {
    r = ddfRun({"next-year", dir / "T"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(next + ".ddf")) << r.out;
  }
  // No data set of the base: the cause and the first step.
  r = ddfRun({"next-year", dir / "X", "--year", "2026"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddf next-year: no data set of base '" + dir / "X" + "' to make " + dir / "X_2026" + " like\n"
                   "  no " + dir / "X_YYYY.ddf before 2026; ddf create " + dir / "X_2026" +
                       " --year 2026 makes the first\n");
  // A data set's own name given as the base: the same hint as the converter's and check's.
  r = ddfRun({"next-year", dir / "T_2026", "--year", "2027"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddf next-year: no data set of base '" + dir / "T_2026" + "' to make " + dir / "T_2026_2027" +
                       " like\n  " + dir / "T_2026.ddf exists: BASE is the name without _YEAR (" + dir / "T" + ")\n");
}
