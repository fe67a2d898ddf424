// `ddf` on a pseudo-terminal, standard output and error both on it as in an interactive
// shell: the progress line shows on the terminal, but the lines the terminal is left with are
// exactly the lines the command writes into a pipe, with and without NO_COLOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/ddf.h"
#include "run_helpers.h"

namespace {

// Three channels of 40000 one-second slots, every slot defined: several chunks of dump and
// plot work and one of info per channel, so the progress line is drawn between outputs
// (create draws it over ten chunks).
class OnTerminal : public ::testing::Test {
 protected:
  static constexpr int length = 40000;

  void SetUp() override {
    const ProcessResult r = ddfRun({"create", name, "--start", "2025-03-05T00:00:00", "--length",
                                    std::to_string(length), "--channels", "3", "--code", "u2",
                                    "--sensitivity", "0.001"});
    ASSERT_EQ(r.status, 0) << r.err;
    ddf d;
    ASSERT_TRUE(d.open(name));
    std::vector<double> v(length);
    for (int c = 1; c <= 3; ++c) {
      for (int i = 0; i < length; ++i) v[static_cast<std::size_t>(i)] = c + (i % 1000) * 0.001;
      ASSERT_EQ(d.rewrite(c, length, v.data(), 0), 0);
    }
    ASSERT_TRUE(d.close());
  }

  TempDir dir;
  const std::string name = dir / "set";
};

// A terminal shows blanks at the end of a line as nothing.
std::vector<std::string> shown(std::vector<std::string> lines) {
  for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  return lines;
}

}  // namespace

TEST_F(OnTerminal, LinesEqualThoseWrittenIntoAPipe) {
  const std::vector<std::vector<std::string>> commands = {
      {"dump", name},
      {"dump", name, "--channel", "2", "--from", "2025-03-05T01:00:00", "--to", "2025-03-05T06:00:00"},
      {"info", name},
      {"plot", name, "--channel", "1", "-o", dir / "p.svg"},
      {"create", dir / "new", "--start", "2025-03-05T00:00:00", "--length", "300000", "--channels", "2", "--force"},
  };
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{{}, {"NO_COLOR=1"}}) {
    for (const std::vector<std::string>& args : commands) {
      const std::string what = args[0] + (args.size() > 2 ? " " + args[2] : "") + (env.empty() ? "" : " NO_COLOR");
      ProcessOptions o;
      o.env = env;
      const ProcessResult piped = runProcess(DDF_BINARY, args, o);
      ASSERT_EQ(piped.status, 0) << what << ": " << piped.err;
      ASSERT_EQ(piped.err, "") << what;
      const TerminalResult t = runOnTerminal(DDF_BINARY, args, true, o);
      ASSERT_FALSE(t.timedOut) << what;
      EXPECT_EQ(t.status, 0) << what;
      // The progress line was there, and went.
      EXPECT_NE(t.screen.find(args[0] + ": "), std::string::npos) << what;
      const std::vector<std::string> want = shown(screenLines(piped.out)), got = shown(screenLines(t.screen));
      ASSERT_EQ(got.size(), want.size()) << what;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << what << ", line " << i + 1;
      }
      if (!env.empty()) {
        EXPECT_EQ(t.screen.find('\x1b'), std::string::npos) << what;
      }
    }
  }
}

TEST_F(OnTerminal, AnErrorLineStartsAtTheLeftEdge) {
  // The plot is drawn (and the progress line with it) before the file turns out unwritable.
  const std::string out = dir / "no/such/p.svg";
  const TerminalResult t = runOnTerminal(DDF_BINARY, {"plot", name, "--channel", "1", "-o", out}, true);
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.screen.find("plot: "), std::string::npos);
  EXPECT_EQ(shown(screenLines(t.screen)),
            std::vector<std::string>{"ddf plot: cannot write '" + out + "': No such file or directory"});
}

// Header texts that hold terminal sequences (a window title, a screen clear, a C1 CSI): info,
// check's text and dump's header row show them escaped, so none reaches the terminal raw.
TEST(HeaderText, ControlBytesReachTheTerminalEscaped) {
  TempDir dir;
  const std::string evil = "Batt\x1b]0;owned\x07\x1b[2J";
  writeFile(dir / "T_2025.ddf", "#ddfTXT0\n[info] date{5.3.2025 0:0:0} sampling{1h} file{T_2025}\n"
                                " site{Hut\xc2\x9b" "2J} comment*{two\nlines\r\x1b[1A}\n"
                                "[channel] channel{1} code{u2} length{3} name{" + evil +
                                "} unit{\x1b[31mV} file{T_2025.1}\n[]\n");
  writeFile(dir / "T_2025.1", std::string("\x00\x80\x00\x80\x00\x80", 6));
  const std::vector<std::vector<std::string>> commands = {
      {"info", dir / "T_2025"},
      {"check", dir / "T", "--now", "2025-03-05T02:30:00", "--max-age", "1d"},
      {"dump", dir / "T_2025", "--header"},
  };
  for (const auto& args : commands) {
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    for (const char raw : {'\x1b', '\x07', '\r'}) EXPECT_EQ(r.out.find(raw), std::string::npos) << args[0];
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << args[0];
    EXPECT_NE(r.out.find("Batt\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << args[0] << ": " << r.out;
  }
  const std::string info = ddfRun(commands[0]).out;
  EXPECT_NE(info.find("Site      Hut\\xc2\\x9b2J\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Comment   two\n          lines\\x0d\\x1b[1A\n"), std::string::npos) << info;
  EXPECT_NE(info.find(" [\\x1b[31mV]"), std::string::npos) << info;
  EXPECT_EQ(ddfRun(commands[2]).out.substr(0, 41), "time,Batt\\x1b]0;owned\\x07\\x1b[2J\n2025-03-");
}
