// `ddf` on a pseudo-terminal, standard output and error both on it as in an interactive
// shell: the progress line shows on the terminal, but the lines the terminal is left with are
// exactly the lines the command writes into a pipe, with and without NO_COLOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf.h"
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
