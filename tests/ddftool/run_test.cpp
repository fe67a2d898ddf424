// The `ddf` program on temporary directories: bytes on disk after create, the CSV of dump,
// the counts of info, the SVG of plot, and one line for every bad command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ddf/ddf.h"
#include "run_helpers.h"
#include "xml_check.h"

namespace {

// A data set of two "u3" channels, six slots of half a second from 05.03.2025 14:07:09.250;
// channel 2 has sensitivity 0.001. Channel 1 holds 5, -7, 100 at slots 1 to 3, channel 2
// holds 12.345, -0.071 at slots 2 and 3; everything else is undefined.
class SmallSet : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult r = ddfRun({"create", name, "--start", "2025-03-05T14:07:09.250", "--length", "6",
                                    "--channels", "2", "--code", "u3", "--sampling", ".5s"});
    ASSERT_EQ(r.status, 0) << r.err;
    replaceInFile(name + ".ddf", " sensitivity{1}\n", " sensitivity{0.001}\n", 1);
    ddf d;
    ASSERT_TRUE(d.open(name));
    const double a[] = {5, -7, 100};
    const double b[] = {12.345, -0.071};
    EXPECT_EQ(d.rewrite(1, 3, a, 1), 0);
    EXPECT_EQ(d.rewrite(2, 2, b, 2), 0);
    ASSERT_TRUE(d.close());
  }

  TempDir dir;
  const std::string name = dir / "st";
};

}  // namespace

TEST(DdfTool, HelpOnEveryCommand) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"create", "--help"}, {"info", "-h"}, {"dump", "--help"}, {"plot", "--help"}}) {
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out.rfind("Usage: ddf", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status: 0 done, 1 a data set or file could not be read or written,\n"
                         "2 a bad command line.\n"),
              std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  // ddf help COMMAND is ddf COMMAND --help.
  for (const char* command : {"create", "info", "dump", "plot"}) {
    const ProcessResult r = ddfRun({"help", command});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("Usage: ddf ") + command + " NAME", 0), 0u) << r.out;
    EXPECT_EQ(r.out, ddfRun({command, "--help"}).out) << command;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(ddfRun({"help"}).out, ddfRun({"--help"}).out);
}

// The version and its date, written once (project() in CMakeLists.txt), as both programs and
// both man pages give them.
TEST(DdfTool, TheVersionIsOneFact) {
  const std::string version = PROJECT_VERSION_TEXT, date = RELEASE_DATE_TEXT;
  EXPECT_EQ(ddfRun({"--version"}).out, "ddf " + version + "\n");
  EXPECT_EQ(runProcess(TARVIMOX_BINARY, {"--version"}).out,
            "tarvimox " + version + "\nLast modification: " + date + "\n");
  for (const char* page : {"DDF ddf.1", "TARVIMOX tarvimox.1"}) {
    const std::string title(page, std::strchr(page, ' ')), file = std::strchr(page, ' ') + 1;
    const std::string text = readFile(std::string(MAN_PAGE_DIR) + "/" + file);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              ".TH " + title + " 1 " + date + " \"tarvimox " + version + "\" \"User Commands\"")
        << file;
    EXPECT_EQ(text.find('@'), std::string::npos) << file << ": a value not filled in";
  }
}

TEST(DdfTool, Version) {
  const ProcessResult r = ddfRun({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ddf 1.1\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(SmallSet, BadCommandLinesGiveOneLineAndAStatus) {
  const std::string missing = dir / "nothing";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
    std::string cause = {};  // the second line, after its two blanks
  };
  const std::vector<Case> cases = {
      {{}, 2, "ddf: a command is missing (create, next-year, info, dump, plot, check or report; see ddf --help)"},
      {{"show", name}, 2, "ddf: unknown command 'show' (create, next-year, info, dump, plot, check or report; see ddf --help)"},
      {{"help", "show"}, 2, "ddf: unknown command 'show' (create, next-year, info, dump, plot, check or report; see ddf --help)"},
      {{"-V"}, 2, "ddf: unknown command '-V' (create, next-year, info, dump, plot, check or report; see ddf --help)"},
      {{"create", "--year", "2025", "--channels", "2"}, 2, "ddf create: the data set NAME is missing"},
      {{"create", "a", "b", "--year", "2025", "--channels", "2"}, 2,
       "ddf create: expected one data set NAME, got 2 words"},
      {{"create", missing, "--year", "2025"}, 2, "ddf create: --channels K is required"},
      {{"create", missing, "--year", "2025", "--channels", "0"}, 2,
       "ddf create: --channels: expected a whole number from 1 to 1000, got '0'"},
      {{"create", missing, "--year", "20x5", "--channels", "1"}, 2,
       "ddf create: --year: expected a whole number from 1 to 4082, got '20x5'"},
      {{"create", missing, "--channels", "1"}, 2,
       "ddf create: give the range with --year Y, or with --start DATE and --length N"},
      {{"create", missing, "--year", "2025", "--start", "1.1.2025 0:0:0", "--channels", "1"}, 2,
       "ddf create: give either --year or --start, not both"},
      {{"create", missing, "--start", "1.1.2025 0:0:0", "--channels", "1"}, 2, "ddf create: --start needs --length N"},
      {{"create", missing, "--year", "2025", "--length", "5", "--channels", "1"}, 2,
       "ddf create: --length goes with --start, not with --year"},
      {{"create", missing, "--start", "2025-13-01T00:00:00", "--length", "5", "--channels", "1"}, 2,
       "ddf create: --start: expected a date such as 2025-03-05T14:07:09.250 or 05.03.2025 14:07:09, got "
       "'2025-13-01T00:00:00'"},
      {{"create", missing, "--year", "2025", "--channels", "1", "--code", "txt"}, 2,
       "ddf create: --code: expected f4, u2, u3 or u4, got 'txt'"},
      {{"create", missing, "--year", "2025", "--channels", "1", "--sampling", "0s"}, 2,
       "ddf create: --sampling: expected a time span above zero such as 1s, 10s or 1m 30s, got '0s'"},
      {{"create", missing, "--year", "2025", "--channels", "1", "--sampling", ".001s"}, 2,
       "ddf create: the range holds 31536000000 samples; a data file of code f4 holds at most 536870911"},
      {{"create", missing, "--year", "2025", "--channels", "2", "--names", "A"}, 2,
       "ddf create: --names: expected 2 names, got 1"},
      {{"create", missing, "--year", "2025", "--channels", "1", "--scale", "0"}, 2,
       "ddf create: --scale: expected a nonzero finite number, got '0'"},
      {{"create", missing, "--year", "2025", "--channels", "1", "--base", "1.5V"}, 2,
       "ddf create: --base: expected a finite number, got '1.5V'"},
      {{"create", missing, "--year", "2025", "--channels", "2", "--colour", "red"}, 2,
       "ddf create: unknown option '--colour'"},
      {{"create", name, "--start", "1.1.2025 0:0:0", "--length", "5", "--channels", "1"}, 1,
       "ddf create: data set '" + name + "' exists already: '" + name + ".ddf', '" + name +
           ".1' (--force replaces it)"},
      {{"info", missing}, 1,
       "ddf info: cannot read data set '" + missing + "': header file missing or unreadable (status 3)",
       missing + ".ddf: No such file or directory"},
      {{"info", name, "--channel", "1"}, 2, "ddf info: unknown option '--channel'"},
      {{"create", dir / "nodir/X_2025", "--year", "2025", "--channels", "1"}, 1,
       "ddf create: cannot create data set '" + dir / "nodir/X_2025" + "': header file could not be created: " +
           dir / "nodir/X_2025.lock: No such file or directory",
       "the folder '" + dir / "nodir" + "' does not exist (make it first: mkdir -p " + dir / "nodir" + ")"},
      {{"dump", name, "--channel", "3"}, 2, "ddf dump: data set '" + name + "' has no channel 3", "its channels: 1 U1, 2 U2"},
      {{"dump", name, "--channel", "1,1"}, 2, "ddf dump: --channel: channel 1 is listed twice"},
      {{"dump", name, "--from", "yesterday"}, 2,
       "ddf dump: --from: expected a date such as 2025-03-05T14:07:09.250 or 05.03.2025 14:07:09, got "
       "'yesterday'"},
      {{"dump", name, "--from", "2025-03-06T00:00:00"}, 2,
       "ddf dump: no sample slot of '" + name + "' lies in the range asked for (05.03.2025 14:07:09.250 .. "
       "05.03.2025 14:07:11.750)"},
      {{"plot", name}, 2, "ddf plot: --channel N is required"},
      {{"plot", name, "--channel", "1,2"}, 2, "ddf plot: --channel: plot draws one channel"},
      {{"plot", name, "--channel", "1", "-o"}, 2, "ddf plot: option -o needs a value"},
      {{"plot", name, "--channel", "1", "-o", dir / "no/such/dir/p.svg"}, 1,
       "ddf plot: cannot write '" + dir / "no/such/dir/p.svg" + "': No such file or directory"},
      {{"plot", name, "--channel", "1", "-o", dir.path()}, 1,
       "ddf plot: cannot write '" + dir.path() + "': Is a directory"},
      {{"dump", name, "--from", "2025-03-05T14:07:11", "--to", "05.03.2025 14:07:10"}, 2,
       "ddf dump: --from is after --to ('2025-03-05T14:07:11' > '05.03.2025 14:07:10')"},
      {{"plot", name, "--channel", "1", "--from", "2025-03-05T14:07:10.000001", "--to", "2025-03-05T14:07:10"}, 2,
       "ddf plot: --from is after --to ('2025-03-05T14:07:10.000001' > '2025-03-05T14:07:10')"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = ddfRun(c.args);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.err, c.line + "\n" + (c.cause.empty() ? "" : "  " + c.cause + "\n"));
    EXPECT_EQ(r.out, "") << c.line;
  }
  EXPECT_FALSE(std::filesystem::exists(missing + ".ddf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// A base name where a data set goes: the cause line names its yearly data sets.
TEST(DdfTool, ABaseNameGivenForADataSetIsToldItsYears) {
  TempDir dir;
  for (const char* set : {"LB_2024", "LB_2025"})
    ASSERT_EQ(ddfRun({"create", dir / set, "--start", std::string(set + 3) + "-01-01T00:00:00", "--length", "4", "--channels", "1"}).status, 0);
  const ProcessResult r = ddfRun({"dump", dir / "LB"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddf dump: cannot read data set '" + dir / "LB" + "': header file missing or unreadable (status 3)\n"
                   "  " + dir / "LB.ddf: No such file or directory; '" + dir / "LB" + "' is the base of the data sets " +
                       dir / "LB_2024, " + dir / "LB_2025\n");
}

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

TEST_F(SmallSet, DumpWritesOneLinePerSlot) {
  ProcessResult r = ddfRun({"dump", name + ".ddf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2025-03-05T14:07:09.250,,\n"
            "2025-03-05T14:07:09.750,5,\n"
            "2025-03-05T14:07:10.250,-7,12.345\n"
            "2025-03-05T14:07:10.750,100,-0.071\n"
            "2025-03-05T14:07:11.250,,\n"
            "2025-03-05T14:07:11.750,,\n");
  EXPECT_EQ(r.err, "");
  r = ddfRun({"dump", name, "--channel", "2,1", "--from", "05.03.2025 14:07:10", "--to", "2025-03-05T14:07:10.750"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2025-03-05T14:07:10.250,12.345,-7\n"
            "2025-03-05T14:07:10.750,-0.071,100\n");
  r = ddfRun({"dump", name, "--channel", "1", "--from", "1 jan 2020 0:0:0", "--to", "2025-03-05T14:07:09.749"});
  EXPECT_EQ(r.out, "2025-03-05T14:07:09.250,\n");
  // A "txt" channel has no samples: its column stays empty, and the dump goes on.
  replaceInFile(name + ".ddf", " code{u3}\n", " code{txt}\n", 0);
  r = ddfRun({"dump", name, "--from", "2025-03-05T14:07:10.250", "--to", "2025-03-05T14:07:10.750"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2025-03-05T14:07:10.250,,12.345\n"
            "2025-03-05T14:07:10.750,,-0.071\n");
  EXPECT_EQ(r.err, "");
}

// What people type: short dates, channels by name, the option again, a header row, only the
// slots that hold something.
TEST_F(SmallSet, DumpTakesNamesShortDatesAHeaderAndDefinedSlots) {
  replaceInFile(name + ".ddf", " name{U2}\n", " name{Panel, east}\n", 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--channel", "Panel, east", "--channel", "U1", "--from", "2025-03-05T14:07:10", "--to", "05.03.2025 14:07:10.750"},
       "2025-03-05T14:07:10.250,12.345,-7\n2025-03-05T14:07:10.750,-0.071,100\n"},
      {{"--channel", "2,U1", "--defined", "--header"},
       "time,\"Panel, east\",U1\n2025-03-05T14:07:09.750,,5\n2025-03-05T14:07:10.250,12.345,-7\n"
       "2025-03-05T14:07:10.750,-0.071,100\n"},
      {{"--channel", "2", "--defined"}, "2025-03-05T14:07:10.250,12.345\n2025-03-05T14:07:10.750,-0.071\n"},
      {{"--from", "2025-03-05", "--to", "2025-03-05T14:07"}, ""},
      {{"--from", "05.03.2025 14:07", "--to", "2025-03-05 14:07:09.750", "--header"},
       "time,U1,\"Panel, east\"\n2025-03-05T14:07:09.250,,\n2025-03-05T14:07:09.750,5,\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", name};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = ddfRun(args);
    if (c.out.empty()) {  // a range before the data set: refused, naming it
      EXPECT_EQ(r.status, 2) << c.args[1];
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "");
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--channel", "Wind"}, "ddf dump: data set '" + name + "' has no channel Wind\n  its channels: 1 U1, 2 Panel, east"},
      {{"--channel", "1", "--channel", "U1"}, "ddf dump: --channel: channel U1 is listed twice"},
  };
  for (const auto& [extra, line] : refused) {
    std::vector<std::string> args = {"dump", name};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, line + "\n");
  }
  // plot takes a name too.
  const ProcessResult r = ddfRun({"plot", name, "--channel", "Panel, east", "-o", "-", "--from", "2025-03-05"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Panel, east [V]"), std::string::npos);
}

TEST_F(SmallSet, InfoCountsDefinedSamplesAndChecksFileSizes) {
  ProcessResult r = ddfRun({"info", name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Data set  " + name + "\nVersion   100\nStart     05.03.2025 14:07:09.250000\n"
                       "Sampling  .5s\nLength    6 samples, the last at 05.03.2025 14:07:11.750000\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nChannel 1  U1 [V]  code u3  offset 0  length 6\n"
                       "  factors    scale 1, sensitivity 1, base 0\n"
                       "  data file  " + name + ".1: 18 bytes, as the header implies\n"
                       "  defined    3 samples, first 05.03.2025 14:07:09.750, last 05.03.2025 14:07:10.750\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  factors    scale 1, sensitivity 0.001, base 0\n"
                       "  data file  " + name + ".2: 18 bytes, as the header implies\n"
                       "  defined    2 samples, first 05.03.2025 14:07:10.250, last 05.03.2025 14:07:10.750\n"),
            std::string::npos)
      << r.out;

  std::filesystem::resize_file(name + ".2", 8);  // the first two slots and a part of the third
  r = ddfRun({"info", name});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(name + ".2: 8 bytes, the header implies 18 bytes\n  defined    none\n"), std::string::npos)
      << r.out;
  std::filesystem::remove(name + ".1");
  r = ddfRun({"info", name});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(name + ".1: missing, the header implies 18 bytes\n"
                       "  defined    unknown: a data file could not be opened\n"),
            std::string::npos)
      << r.out;
}

// A window that begins before the data set's start: the count and the first and last sample
// are taken over one range, the data set's slots, which dump writes too.
TEST(DdfTool, InfoCountsAndDatesOverTheDataSetsSlots) {
  TempDir dir;
  const std::string name = dir / "N";
  writeFile(name + ".ddf", "#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{1s} file{N}\n"
                           "[channel] channel{1} code{f4} offset{-2} length{5} file{N.1}\n[]\n");
  std::string words;
  for (const char* w : {"\x00\x00\x80\x3f", "\x00\x00\x00\x40", "\x99\x76\x16\x7f", "\x00\x00\x80\x40", "\x00\x00\xa0\x40"})
    words += std::string(w, 4);  // 1, 2, undefined, 4, 5 at slots -2 .. 2
  writeFile(name + ".1", words);
  ProcessResult r = ddfRun({"info", name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  defined    2 samples, first 01.01.2025 00:00:01.000, last 01.01.2025 00:00:02.000\n"),
            std::string::npos)
      << r.out;
  r = ddfRun({"dump", name, "--defined"});
  EXPECT_EQ(r.out, "2025-01-01T00:00:01.000,4\n2025-01-01T00:00:02.000,5\n");
}

// A data set without a slot is a fault of the data set: exit 1 with the cause, for dump and
// plot alike (2 stays for a bad command line).
TEST(DdfTool, ADataSetWithoutSlotsIsAFailureWithItsCause) {
  TempDir dir;
  const struct {
    const char* header;
    const char* message;
    const char* cause;
  } cases[] = {
      {"[channel] channel{1} code{f4} length{0} file{E.1}\n", "holds no samples",
       "its length is 0: every channel's window (offset + length) ends at or before its start"},
      {"[channel] channel{1} code{f4} offset{-9} length{4} file{E.1}\n", "holds no samples",
       "its length is -5: every channel's window (offset + length) ends at or before its start"},
      {"", "has no channels", "its header has no [channel] section"},
  };
  const std::string name = dir / "E";
  for (const auto& c : cases) {
    writeFile(name + ".ddf", std::string("#ddfTXT0\n[info] date{1.1.2025 0:0:0} file{E}\n") + c.header + "[]\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", name}, {"plot", name, "--channel", "1", "-o", dir / "p.svg"}}) {
      const ProcessResult r = ddfRun(args);
      EXPECT_EQ(r.status, 1) << args[0] << " " << c.message;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ddf " + args[0] + ": data set '" + name + "' " + c.message + "\n  " + c.cause + "\n");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "p.svg"));
}

// dump --exact: every value reads back bit for bit, checked against the library's own read of
// the same slots; the f4 channel without factors as its single-precision number.
TEST(DdfTool, DumpExactReadsBackBitForBit) {
  TempDir dir;
  const std::string name = dir / "X";
  ASSERT_EQ(ddfRun({"create", name, "--start", "2025-01-01T00:00:00", "--length", "400", "--channels", "1"}).status, 0);
  {
    ddf d;
    ASSERT_TRUE(d.open(name));
    const struct {
      int number, code;
      double scale, sensitivity, base;
    } more[] = {{2, ddf_code::u2, 0.001, 1, 0}, {3, ddf_code::u3, 0.1, 0.3, -5}, {4, ddf_code::u4, 1e-7, 1, 0},
                {5, ddf_code::f4, 0.1, 1, 0}};
    for (const auto& m : more) {
      chan* c = d.add(m.number, m.code, 0);
      ASSERT_NE(c, nullptr);
      c->setScale(m.scale), c->setSensitivity(m.sensitivity), c->setBase(m.base);
    }
    std::vector<double> v(400);
    std::uint64_t x = 88172645463325252ull;
    for (int ch = 1; ch <= 5; ++ch) {
      for (double& e : v) {  // xorshift: values of every size and sign, some undefined
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        e = (static_cast<double>(x % 2000001) - 1000000) * std::pow(10.0, static_cast<int>(x >> 60) - 9);
      }
      ASSERT_EQ(d.rewrite(ch, 400, v.data(), 0), 0);
    }
    ASSERT_TRUE(d.close());
  }
  const ProcessResult r = ddfRun({"dump", name, "--exact"});
  ASSERT_EQ(r.status, 0) << r.err;
  iddf h(name);
  std::vector<std::vector<double>> want(5, std::vector<double>(400));
  for (int ch = 0; ch < 5; ++ch) ASSERT_LE(h.Chan(ch)->read(400, want[ch].data(), 0), 0);
  std::istringstream lines(r.out);
  std::string line;
  int slot = 0, exactSingles = 0;
  for (; std::getline(lines, line); ++slot) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == ',')
        fields.emplace_back();
      else
        fields.back().push_back(c);
    }
    ASSERT_EQ(fields.size(), 6u) << line;  // the time stamp and five values
    for (int ch = 0; ch < 5; ++ch) {
      const std::string& f = fields[static_cast<std::size_t>(ch) + 1];
      const double w = want[ch][static_cast<std::size_t>(slot)];
      if (!UNDEF::isValid(w)) {
        EXPECT_EQ(f, "") << line;
        continue;
      }
      const double got = std::strtod(f.c_str(), nullptr);
      if (ch == 0) {  // f4, no factors: the single it names, and no more digits than %.9g
        EXPECT_EQ(static_cast<double>(static_cast<float>(got)), w) << f;
        exactSingles += f.find('e') == std::string::npos && f.size() <= 11;
      } else {
        EXPECT_EQ(std::memcmp(&got, &w, sizeof got), 0) << f << " for " << w << " channel " << ch + 1;
      }
    }
  }
  EXPECT_EQ(slot, 400);
  EXPECT_GT(exactSingles, 0);
}

TEST(DdfTool, PlotWritesAWellFormedSvgWithBreaksAtGaps) {
  struct Case {
    int length;
    int gapFrom, gapTo;  // undefined slots
  };
  // A few samples drawn one by one, and many drawn as the extremes of each pixel column.
  for (const Case& c : {Case{50, 20, 30}, Case{200000, 50000, 70000}}) {
    TempDir dir;
    const std::string name = dir / "p";
    ASSERT_EQ(ddfRun({"create", name, "--start", "1.1.2025 0:0:0", "--length", std::to_string(c.length),
                      "--channels", "1", "--names", "Battery & <load>", "--unit", "V"})
                  .status,
              0);
    {
      ddf d;
      ASSERT_TRUE(d.open(name));
      std::vector<double> v(static_cast<std::size_t>(c.length));
      for (int i = 0; i < c.length; ++i) v[static_cast<std::size_t>(i)] = (i >= c.gapFrom && i < c.gapTo) ? UNDEF::Undef : 12 + (i % 10) * 0.1;
      ASSERT_EQ(d.rewrite(1, c.length, v.data(), 0), 0);
      ASSERT_TRUE(d.close());
    }
    const ProcessResult r = ddfRun({"plot", name, "--channel", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Plot written to " + name + "_1.svg\n");
    const std::string svg = readFile(name + "_1.svg");
    std::string why;
    EXPECT_TRUE(wellFormedXml(svg, why)) << why;
    EXPECT_NE(svg.find(">Battery &amp; &lt;load&gt; [V]</text>"), std::string::npos);
    const std::size_t d = svg.find(" d=\"");
    ASSERT_NE(d, std::string::npos);
    const std::string path = svg.substr(d, svg.find('"', d + 4) - d);
    EXPECT_EQ(std::count(path.begin(), path.end(), 'M'), 2) << "one break at the gap";
    EXPECT_LT(std::count(path.begin(), path.end(), 'L'), 4 * 900);
    EXPECT_LT(svg.size(), 100000u);
    EXPECT_EQ(dir.contents().size(), 3u);  // header, data file, plot: no temporary left
  }
}

namespace {

std::string attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// Every <text> of the plot with its extent along its line: from its x (or, turned upright,
// its y), its text-anchor and its width, reckoned at 0.65 em a character (the digits of
// common sans-serif faces are up to 0.64 em) at the font size in force (nested <g> included).
struct Label {
  std::string text;
  bool upright;  // turned by 90 degrees: from and to are y values
  double from, to;
};

std::vector<Label> plotLabels(const std::string& svg) {
  std::vector<Label> out;
  std::vector<double> fontSize;
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::string tag = svg.substr(at, svg.find('>', at) - at + 1);
    if (tag.rfind("</g", 0) == 0) {
      fontSize.pop_back();
      continue;
    }
    const std::string size = attribute(tag, "font-size");
    const double here = !size.empty() ? std::stod(size) : fontSize.empty() ? 16 : fontSize.back();
    if (tag.rfind("<g", 0) == 0 || tag.rfind("<svg", 0) == 0) fontSize.push_back(here);
    if (tag.rfind("<text", 0) != 0) continue;
    const std::size_t end = svg.find("</text>", at);
    const std::string text = svg.substr(at + tag.size(), end - at - tag.size());
    std::size_t chars = 0;  // code points: a multi-byte character counts once
    for (unsigned char c : text) chars += (c & 0xc0) != 0x80;
    const double width = 0.65 * here * static_cast<double>(chars);
    const std::string transform = attribute(tag, "transform");
    const bool upright = transform.find("rotate(-90)") != std::string::npos;
    // Upright, the text runs upwards from its anchor point: its start is the larger y.
    const double at0 = upright ? std::stod(transform.substr(transform.find(',') + 1)) : std::stod(attribute(tag, "x"));
    const std::string anchor = attribute(tag, "text-anchor");
    const double before = anchor == "middle" ? width / 2 : anchor == "end" ? width : 0;
    if (upright) {
      out.push_back({text, true, at0 - (width - before), at0 + before});
    } else {
      out.push_back({text, false, at0 - before, at0 - before + width});
    }
  }
  return out;
}

}  // namespace

TEST(DdfTool, PlotLabelsLieInsideThePicture) {
  struct Case {
    const char* sampling;
    int length;
    const char* from;
    const char* to;
    const char* lastTick;  // the label at the right edge
    std::string name;      // of the channel: in the title and on the value axis
    std::vector<std::string> code;  // more options of create
    double base, step;     // the values: base + (slot % 97) * step
  };
  // Three minutes, labelled by the second, drawn sample by sample; half a year of minute
  // samples, labelled by the month, drawn as the extremes of each pixel column. Both end on
  // a tick, whose label is centred on the right edge of the plot area. The second one's
  // channel name is far too long for the title and the value axis; the third one's values
  // need labels of many digits (1000000.0002).
  const Case cases[] = {
      {"1s", 600, "2025-01-01T00:00:00", "2025-01-01T00:03:00", "00:03:00", "U1", {}, 1000, 1},
      {"1m", 366 * 24 * 60, "2025-01-01T00:00:00", "2025-07-01T00:00:00", "Jul 2025",
       "Battery voltage at the north slope hut \u2013 measured behind the fuse of the charge controller (the "
       "second sensor)",
       {}, 1000, 1},
      {"1s", 600, "2025-01-01T00:00:00", "2025-01-01T00:03:00", "00:03:00", "U1",
       {"--code", "u4", "--sensitivity", "0.000001", "--base", "1000000"}, 1000000, 0.00001},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = dir / "p";
    std::vector<std::string> create = {"create", name, "--start", "2025-01-01T00:00:00", "--length",
                                       std::to_string(c.length), "--sampling", c.sampling, "--channels", "1",
                                       "--names", c.name};
    create.insert(create.end(), c.code.begin(), c.code.end());
    ASSERT_EQ(ddfRun(create).status, 0);
    {
      ddf d;
      ASSERT_TRUE(d.open(name));
      std::vector<double> v(static_cast<std::size_t>(c.length));
      for (int i = 0; i < c.length; ++i) v[static_cast<std::size_t>(i)] = c.base + (i % 97) * c.step;
      ASSERT_EQ(d.rewrite(1, c.length, v.data(), 0), 0);
      ASSERT_TRUE(d.close());
    }
    const ProcessResult r = ddfRun({"plot", name, "--channel", "1", "--from", c.from, "--to", c.to, "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Label> labels = plotLabels(r.out);
    ASSERT_GE(labels.size(), 10u) << r.out;
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [&](const Label& l) { return l.text == c.lastTick; }), 1)
        << c.lastTick;
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](const Label& l) { return l.upright; }), 1);
    for (const Label& l : labels) {
      EXPECT_GE(l.from, 0) << c.sampling << " '" << l.text << "'";
      EXPECT_LE(l.to, l.upright ? 520 : 1000) << c.sampling << " '" << l.text << "'";
    }
  }
}

TEST(XmlCheck, RefusesBrokenDocuments) {
  std::string why;
  EXPECT_TRUE(wellFormedXml("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>t &amp; &#38;</a>\n", why)) << why;
  for (const char* bad : {"<a><b></a></b>", "<a x=1/>", "<a>&nbsp;</a>", "<a/><b/>", "<a x=\"<\"/>", "<a>",
                          "<a x=\"1\" x=\"2\"/>", "text<a/>"}) {
    EXPECT_FALSE(wellFormedXml(bad, why)) << bad;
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

// A sampling interval so long that the second slot lies past the last date: the header is
// refused at open with its status, by every command, with no junk time stamps and no false
// "not enough memory"; the same header with one slot reads.
TEST(DdfTool, SlotsPastTheLastDateAreRefused) {
  TempDir dir;
  const std::string name = dir / "B";
  const std::string header = "#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{100000000d} file{B}\n"
                             "[channel] channel{1} code{f4} length{10} file{B.1}\n[]\n";
  writeFile(name + ".ddf", header);
  writeFile(name + ".1", std::string("\x00\x00\xc0\x3f", 4) + std::string(36, '\0'));
  const std::vector<std::string> commands[] = {
      {"dump", name}, {"info", name}, {"plot", name, "--channel", "1", "-o", dir / "p.svg"}};
  for (const auto& args : commands) {
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "ddf " + args[0] + ": cannot read data set '" + name +
                                    "': the slots run past the last date a data set can hold (24.03.4083) "
                                    "(status 32)")
        << args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "p.svg"));
  std::string one = header;
  one.replace(one.find("length{10}"), 10, "length{1}");
  writeFile(name + ".ddf", one);
  const ProcessResult r = ddfRun({"dump", name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2025-01-01T00:00:00.000,1.5\n");
}
