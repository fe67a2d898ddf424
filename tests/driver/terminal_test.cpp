// The converter as a user meets it first: --help and --version, NO_COLOR, and a run on a
// pseudo-terminal, which must write the same lines as a run into a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected.h"

namespace {

using namespace expected;

// The text without its SGR sequences (ESC [ ... m).
std::string withoutSgr(const std::string& s) {
  // Each sequence is skipped up to its first 'm', so "ESC[1mab" gives "ab". An ESC [ with no 'm'
  // after it is copied unchanged, and the search in the tests for a leftover ESC would then find
  // it.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      const std::size_t m = s.find('m', i);
      if (m != std::string::npos) {
        i = m;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

ProcessResult runWith(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The working directory is the test's own, so relative file names in the arguments resolve there
  // and anything the run leaves behind can be listed.
  ProcessOptions o;
  o.cwd = dir.path();
  o.env = env;
  return runProcess(TARVIMOX_BINARY, args, o);
}

}  // namespace

TEST(Terminal, HelpAndVersionGoToStandardOutputWithStatusZero) {
  for (const char* option : {"--help", "-h"}) {
    TempDir dir;
    const ProcessResult r = runWith(dir, {option}, {});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.err, "") << option;
    EXPECT_EQ(r.out.rfind("Usage: tarvimox LATEST_CSV DDF_BASE LONG_CSV DT_LOG CHANNELS\n", 0), 0u) << r.out;
    // One line for each argument, in their order (a continuation would be indented further).
    std::size_t at = 0;
    for (const char* name : {"LATEST_CSV", "DDF_BASE", "LONG_CSV", "DT_LOG", "CHANNELS"}) {
      // Each search starts where the previous name was found, so a name printed out of order is
      // not found and the test stops.
      at = r.out.find(std::string("\n  ") + name + "  ", at);
      ASSERT_NE(at, std::string::npos) << name << "\n" << r.out;
      const std::size_t end = r.out.find('\n', at + 1);
      // A new argument line starts with two spaces and a name; a third space after the line break
      // would mark a continuation.
      EXPECT_NE(r.out.compare(end, 4, "\n   "), 0) << name << " takes more than one line";
    }
    EXPECT_NE(r.out.find("Exit status: 0 every step succeeded, 1 the run stopped on an error or went on after a\n"
                         "reported failure, 2 not exactly five arguments.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("/home/"), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_TRUE(dir.contents().empty());
  }
  TempDir dir;
  const ProcessResult r = runWith(dir, {"--version"}, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tarvimox 1.1\nLast modification: 2026-01-02\n");
  EXPECT_EQ(r.err, "");
}

TEST(Terminal, OtherSingleArgumentsAndHelpAmongOthersKeepTheUsagePath) {
  // Near misses of the two options (longer, one dash, other case) and the real options beside a
  // second argument: all must end as a wrong argument count, with status 2.
  const std::vector<std::vector<std::string>> argLists = {
      {"--helpx"}, {"-help"}, {"--VERSION"}, {"-v"}, {"--help", "x"}, {"part.csv", "--version"}};
  for (const auto& args : argLists) {
    TempDir dir;
    const ProcessResult r = runWith(dir, args, {});
    EXPECT_EQ(r.out, kBanner + kUsage) << args[0];
    EXPECT_EQ(r.err, kArgumentList) << args[0];
    EXPECT_EQ(r.status, 2) << args[0];
  }
}

TEST(Terminal, NoColorDropsEverySequenceAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool withSet;  // the data set exists
  };
  const std::vector<Case> cases = {
      {"usage", {}, false},
      {"success", standardArgs(), true},
      {"channel count not a number", standardArgs("x"), false},
      {"DT log cannot be written", {"part.csv", "base", "long.csv", "no/dt.log", "2"}, true},
  };
  for (const Case& c : cases) {
    std::vector<ProcessResult> runs;
    // Unset (the golden bytes), empty (the same), set; a value of any kind turns colour off.
    for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
             {}, {"NO_COLOR="}, {"NO_COLOR=1"}, {"NO_COLOR=no"}}) {
      // Every run gets a new directory, because a successful run changes the files in it and the
      // next one would no longer start from the same state.
      TempDir dir;
      dir.write("part.csv", kEight);
      if (c.withSet) addEmptySet(dir);
      runs.push_back(runWith(dir, c.args, env));
    }
    const ProcessResult& plain = runs[0];
    // The default run must contain colour, otherwise the comparison with its stripped text would
    // prove nothing.
    EXPECT_NE(plain.out.find('\x1b'), std::string::npos) << c.name;
    EXPECT_EQ(runs[1].out, plain.out) << c.name;
    EXPECT_EQ(runs[1].err, plain.err) << c.name;
    // Runs 0 and 1 are the coloured ones; from index 2 on NO_COLOR has a value, and even "no"
    // counts as set.
    for (std::size_t i = 2; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].out, withoutSgr(plain.out)) << c.name;
      EXPECT_EQ(runs[i].err, plain.err) << c.name;
      EXPECT_EQ(runs[i].status, plain.status) << c.name;
      EXPECT_EQ(runs[i].out.find('\x1b'), std::string::npos) << c.name;
      EXPECT_EQ(runs[i].err.find('\x1b'), std::string::npos) << c.name;
    }
  }
  // The golden bytes of the default run stay what they were.
  TempDir dir;
  dir.write("part.csv", kEight);
  addEmptySet(dir);
  EXPECT_EQ(runWith(dir, standardArgs(), {}).out, successOut());
}

TEST(Terminal, StandardOutputOnATerminalHasTheLinesOfAPipe) {
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{{}, {"NO_COLOR=1"}}) {
    // Two directories with the same input, one for each kind of output, so that neither run sees
    // files the other has changed.
    TempDir piped, onTerminal;
    for (const TempDir* d : {&piped, &onTerminal}) {
      d->write("part.csv", kEight);
      addEmptySet(*d);
    }
    const ProcessResult p = runWith(piped, standardArgs(), env);
    ProcessOptions o;
    o.cwd = onTerminal.path();
    o.env = env;
    const TerminalResult t = runOnTerminal(TARVIMOX_BINARY, standardArgs(), false, o);
    // A run that timed out has no meaningful status or output, so the test stops here.
    ASSERT_FALSE(t.timedOut);
    EXPECT_EQ(t.status, p.status);
    // Both sides go through screenLines because a terminal normally turns each line feed into
    // carriage return and line feed, so the raw bytes may differ while the lines agree.
    EXPECT_EQ(screenLines(t.screen), screenLines(p.out)) << t.screen;
    EXPECT_EQ(t.err, p.err);
    EXPECT_EQ(withoutEmptySet(onTerminal.contents()), withoutEmptySet(piped.contents()));
  }
}
