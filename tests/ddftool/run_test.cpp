// The `ddf` program's command line: help, the version, one line and a status for every bad
// command line, and the cause line of a base name given for a data set.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "run_helpers.h"
#include "small_set.h"

// Help has to succeed, with its text on standard output and nothing on standard error, whether it
// is asked for by --help, -h or the word help.
TEST(DdfTool, HelpOnEveryCommand) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"create", "--help"}, {"info", "-h"}, {"dump", "--help"}, {"plot", "--help"}}) {
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 0) << args[0];
    // rfind from position 0 can match only at the very start, so this is a prefix test that does
    // not search the rest of the text.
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
    // The command's name followed by NAME tells its own page from the general one; the prefix
    // "Usage: ddf" alone would fit both.
    EXPECT_EQ(r.out.rfind(std::string("Usage: ddf ") + command + " NAME", 0), 0u) << r.out;
    EXPECT_EQ(r.out, ddfRun({command, "--help"}).out) << command;
    EXPECT_EQ(r.err, "");
  }
  // Without a command, help gives the general page.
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
    // The characters up to the blank are the title, those after it the file: "DDF ddf.1" gives DDF
    // and ddf.1. An entry needs its blank, since strchr returns null without one.
    const std::string title(page, std::strchr(page, ' ')), file = std::strchr(page, ' ') + 1;
    const std::string text = readFile(std::string(MAN_PAGE_DIR) + "/" + file);
    // Only the page's first line is compared, but whole. It names tarvimox and its version on both
    // pages, so the heading of ddf.1 carries that name too.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              ".TH " + title + " 1 " + date + " \"tarvimox " + version + "\" \"User Commands\"")
        << file;
    // The whole page is searched, so an at sign meant as plain text would fail here as well.
    EXPECT_EQ(text.find('@'), std::string::npos) << file << ": a value not filled in";
  }
}

TEST(DdfTool, Version) {
  const ProcessResult r = ddfRun({"--version"});
  EXPECT_EQ(r.status, 0);
  // The number is a literal here, unlike in the test above, which follows the build's macro: a new
  // project version fails this test until the line is changed too.
  EXPECT_EQ(r.out, "ddf 1.1\n");
  EXPECT_EQ(r.err, "");
}

// The fixture has already made the two-channel data set that name stands for, so the cases can set
// an existing data set beside missing, which must never come into being. Status 2 goes with a
// command line that cannot be carried out as written, including a channel or a time range the data
// set does not have; status 1 goes with files that exist already, cannot be read or cannot be
// written.
TEST_F(SmallSet, BadCommandLinesGiveOneLineAndAStatus) {
  const std::string missing = dir / "nothing";
  // One command line with everything it must write. A case that leaves out cause gets the empty
  // text, which stands for an error of one line only.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
    std::string cause = {};  // the second line, after its two blanks
  };
  // The numbers in the messages follow from the arguments. At .001s the year 2025 takes 365 *
  // 86400 * 1000 = 31536000000 samples, over the limit for f4. The fixture's six slots of half a
  // second from 14:07:09.250 end at 9.250 + 5 * 0.5 = 11.750, the range quoted when --from lies a
  // day later. The last two cases compare instants, not texts: the two date forms may be mixed,
  // one microsecond is enough to put --from after --to, and the message repeats both as typed.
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
  // The checks are EXPECT, so one failing case does not hide the ones after it; c.line in the
  // message tells which case it was.
  for (const Case& c : cases) {
    const ProcessResult r = ddfRun(c.args);
    EXPECT_EQ(r.status, c.status) << c.line;
    // Standard error is compared whole, so an extra line or a missing newline fails as surely as a
    // wrong word. The cause line, where there is one, is indented by two blanks.
    EXPECT_EQ(r.err, c.line + "\n" + (c.cause.empty() ? "" : "  " + c.cause + "\n"));
    // Failures of status 1 must leave standard output empty too, so a script reading it gets no
    // partial result.
    EXPECT_EQ(r.out, "") << c.line;
  }
  // Many refused create commands named this data set; none may have left a header behind.
  EXPECT_FALSE(std::filesystem::exists(missing + ".ddf"));
  // The plot that could not be written must not have made the missing folders of its path.
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// A base name where a data set goes: the cause line names its yearly data sets.
TEST(DdfTool, ABaseNameGivenForADataSetIsToldItsYears) {
  TempDir dir;
  // set + 3 skips "LB_" and leaves the year, so LB_2024 starts at 2024-01-01T00:00:00. The start
  // has to lie in the year of the name, since create refuses a yearly name whose range is outside
  // that year.
  for (const char* set : {"LB_2024", "LB_2025"})
    ASSERT_EQ(ddfRun({"create", dir / set, "--start", std::string(set + 3) + "-01-01T00:00:00", "--length", "4", "--channels", "1"}).status, 0);
  // No LB.ddf was made, only the two yearly data sets, so this name cannot be opened itself.
  const ProcessResult r = ddfRun({"dump", dir / "LB"});
  EXPECT_EQ(r.status, 1);
  // The first line is the same as for any data set without a header. The hint comes after the
  // system's error on the cause line and lists the years in ascending order.
  EXPECT_EQ(r.err, "ddf dump: cannot read data set '" + dir / "LB" + "': header file missing or unreadable (status 3)\n"
                   "  " + dir / "LB.ddf: No such file or directory; '" + dir / "LB" + "' is the base of the data sets " +
                       dir / "LB_2024, " + dir / "LB_2025\n");
}
