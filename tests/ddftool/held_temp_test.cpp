// A temporary file that someone who may write the folder made at the name a replace writes
// beside its target, and holds locked for ever: every program that replaces a file gives up
// after a few seconds with a message naming that file, and leaves it and the target alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io/durable.h"
#include "io/fd.h"
#include "run_helpers.h"

namespace {

struct Case {
  const char* name;
  const char* planted;  // the temporary file, in the scratch folder
  bool converter;       // tarvimox, else ddf with args
  std::vector<std::string> args;  // "T/" stands for the scratch folder, as below
  int status;
  const char* out;  // a line standard output holds, "" for none asked
  const char* err;  // the message on standard error; "T/" stands for the scratch folder
};

// The row's name where gtest would print its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HeldTemporary : public ::testing::TestWithParam<Case> {};

// Eight hourly samples of one channel from New Year 2026.
std::string hourlyLines() {
  std::string s;
  for (int h = 0; h < 8; ++h) s += "2026-01-01T0" + std::to_string(h) + ":00:00.000,G,1." + std::to_string(h) + "V\r\n";
  return s;
}

std::string inFolder(const TempDir& t, std::string text) {
  for (std::size_t at = text.find("T/"); at != std::string::npos; at = text.find("T/", at + t.path().size()))
    text.replace(at, 1, t.path());
  return text;
}

TEST_P(HeldTemporary, TheReplaceGivesUpNamingIt) {
  const Case& c = GetParam();
  TempDir t;
  const ProcessResult made =
      ddfRun({"create", t / "LB_2026", "--year", "2026", "--channels", "1", "--sampling", "1h"});
  ASSERT_EQ(made.status, 0) << made.err;
  makeDir(t / "www");
  writeFile(t / "latest.csv", hourlyLines());
  writeFile(t / c.planted, "planted");
  const io::UniqueFd held(::open((t / c.planted).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  const auto before = dirContents(t.path());

  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(inFolder(t, a));
  ProcessOptions o;
  o.timeoutUs = 40'000'000;
  const ProcessResult r = runProcess(c.converter ? TARVIMOX_BINARY : DDF_BINARY, args, o);
  ASSERT_FALSE(r.timedOut) << "still waiting after 40 s";
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_GE(r.elapsedUs, (io::tempLockWaitMs - 100) * 1000);
  if (*c.out) {
    EXPECT_NE(r.out.find(inFolder(t, c.out)), std::string::npos) << r.out;
  }
  EXPECT_NE(r.err.find(inFolder(t, c.err)), std::string::npos) << r.err;
  EXPECT_EQ(readFile(t / c.planted), "planted");
  // The target the replace gave up on is as it was.
  std::string file = c.planted;
  file.resize(file.size() - 4);                   // ".tmp"
  file.erase(file.find_last_of('/') + 1, 1);  // the leading '.' of the name (npos + 1 is 0)
  EXPECT_EQ(readFile(t / file), before.count(file) ? before.at(file) : "") << file;
}

const Case cases[] = {
    {"ReportPage", "www/.index.html.tmp", false,
     {"report", "T/LB", "--now", "2026-01-01T08:00:00", "-o", "T/www"}, 3, "",
     "ddf report: cannot write 'T/www/.index.html.tmp': Resource temporarily unavailable\n"},
    {"CheckOutput", ".lb.prom.tmp", false,
     {"check", "T/LB", "--now", "2026-01-01T08:00:00", "--format", "prometheus", "--output", "T/lb.prom"}, 3, "",
     "ddf check: cannot write 'T/.lb.prom.tmp': Resource temporarily unavailable\n"},
    {"Plot", ".p.svg.tmp", false, {"plot", "T/LB_2026", "--channel", "1", "-o", "T/p.svg"}, 1, "",
     "ddf plot: cannot write 'T/.p.svg.tmp': Resource temporarily unavailable\n"},
    {"DtLog", ".dt.log.tmp", true, {"T/latest.csv", "T/LB", "T/long.csv", "T/dt.log", "1"}, 1,
     "Can't open DT log file T/dt.log", "  T/.dt.log.tmp: Resource temporarily unavailable\n"},
    {"Header", ".LB_2026.ddf.tmp", true, {"T/latest.csv", "T/LB", "T/long.csv", "T/dt.log", "1"}, 1, "",
     "Error writing DDF -> T/LB_2026, status 17: T/.LB_2026.ddf.tmp: Resource temporarily unavailable\n"},
};

INSTANTIATE_TEST_SUITE_P(Programs, HeldTemporary, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
