// A create or replace cut off, then the programs: `ddf next-year`, `ddf create` and the
// converter find the old data set or the new one, never data files without their header;
// what they cannot clear beside a header they name; and `ddf create --force` killed at many
// moments leaves, for a reader without the lock, the old data set or the new one whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "ddf/ddf.h"
#include "harness.h"

namespace hardening {
namespace {

ProcessResult ddfRun(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  ProcessOptions o;
  o.env = env;
  return runProcess(DDF_BINARY, args, o);
}

// A folder with T_2025 (1 h slots, two u3 channels) and the files a clean `ddf next-year`
// makes of it for 2026.
struct Years {
  TempDir tmp;
  std::string base = tmp / "T";
  std::map<std::string, std::string> with2026;
  Years() {
    const ProcessResult r = ddfRun({"create", base + "_2025", "--year", "2025", "--sampling", "1h",
                                    "--channels", "2", "--code", "u3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ddfRun({"next-year", base, "--year", "2026"}).status, 0);
    with2026 = tmp.contents();
  }
  // The state a create of T_2026 cut off between its data files' renames and its header's
  // rename leaves: the data files in place, the new header still beside.
  void cutOffBeforeTheHeader() const {
    makeDir(tmp / ".T_2026.new");
    std::filesystem::rename(base + "_2026.ddf", tmp / ".T_2026.new/T_2026.ddf");
  }
};

ProcessOptions newYear() {
  ProcessOptions o;
  o.env = {"TARVIMOX_NEW_YEAR=create"};
  return o;
}

std::vector<std::string> converterArgs(const Years& y) {
  writeFile(y.tmp / "latest.csv", csvLines(2026, 1, 1, 5, 0, 0, 10, 2, 3600000));
  return {y.tmp / "latest.csv", y.base, y.tmp / "long.csv", y.tmp / "dt.log", "2"};
}

}  // namespace

// Data files without their header are no data set: next-year makes it, and so does the
// converter at New Year, as if the cut-off create had never run.
TEST(CutOff, ACreateCutOffBeforeItsHeaderIsMadeAgain) {
  {
    const Years y;
    y.cutOffBeforeTheHeader();
    const ProcessResult r = ddfRun({"next-year", y.base, "--year", "2026"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Created " + y.base + "_2026.ddf", 0), 0u) << r.out;
    EXPECT_TRUE(y.tmp.contents() == y.with2026);
  }
  {
    const Years y;
    y.cutOffBeforeTheHeader();
    const ProcessResult r =
        runProcess(TARVIMOX_BINARY, converterArgs(y), newYear());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DDF created -> " + y.base + "_2026"), std::string::npos) << r.out;
    iddf h(y.base + "_2026");
    ASSERT_EQ(h.Status(), 0);
    double v = 0;
    h.Chan(0)->read(1, &v, 5);
    EXPECT_EQ(v, 1.0);  // the first sample, 05:00
    EXPECT_FALSE(exists(y.tmp / ".T_2026.new"));
  }
  {
    // Cut off after the header's rename: the data set is there, the folder beside goes with
    // the next run that takes the lock.
    const Years y;
    makeDir(y.tmp / ".T_2026.new");
    const ProcessResult r = ddfRun({"next-year", y.base, "--year", "2026"});
    EXPECT_EQ(r.out, y.base + "_2026.ddf exists already: nothing to do\n");
    EXPECT_EQ(runProcess(TARVIMOX_BINARY, converterArgs(y)).status, 0);
    EXPECT_FALSE(exists(y.tmp / ".T_2026.new"));
  }
}

// A replace whose data file cannot be put in place (a folder holds its name): the old data
// set stays whole, header and data files, and the message names the folder.
TEST(CutOff, AReplaceThatCannotRenameKeepsTheOldDataSet) {
  const Years y;
  const std::string name = y.base + "_2025";
  makeDir(name + ".3");
  const auto before = y.tmp.contents();
  const ProcessResult r = ddfRun({"create", name, "--year", "2025", "--channels", "3", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "ddf create: cannot create data set '" + name + "': header file could not be created: " + name +
                ".3: Is a directory");
  EXPECT_TRUE(y.tmp.contents() == before);
}

// What stands beside a header where a create builds its data set, and is no folder of plain
// files: every program that takes the lock names it and stops; an empty folder is removed.
TEST(CutOff, ABesideFolderThatCannotBeClearedIsNamed) {
  struct Thing {
    const char* what;
    std::function<void(const std::string&)> make;  // given the path of .T_2026.new
    std::string named;                             // beneath the folder, as the cause names it
  };
  const Thing things[] = {
      {"a file", [](const std::string& p) { writeFile(p, "x"); }, ".T_2026.new is not a folder"},
      {"a link", [](const std::string& p) { std::filesystem::create_symlink("/", p); }, ".T_2026.new is not a folder"},
      {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, ".T_2026.new is not a folder"},
      {"a nested folder",
       [](const std::string& p) {
         makeDir(p);
         makeDir(p + "/inner");
       },
       ".T_2026.new/inner is not a plain file"},
  };
  for (const Thing& t : things) {
    SCOPED_TRACE(t.what);
    const Years y;
    const std::string year = y.base + "_2026";
    for (const char* f : {".ddf", ".1", ".2"}) std::filesystem::remove(year + f);
    t.make(y.tmp / ".T_2026.new");
    const std::string cause = "  " + y.tmp / t.named;
    ProcessResult r = ddfRun({"next-year", y.base, "--year", "2026"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    r = runProcess(TARVIMOX_BINARY, converterArgs(y), newYear());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    EXPECT_FALSE(exists(year + ".ddf"));
    // Beside a data set that exists: the converter stops before it writes, create --force too.
    const std::string last = y.base + "_2025";
    const std::string header = readFile(last + ".ddf");
    std::filesystem::rename(y.tmp / ".T_2026.new", y.tmp / ".T_2025.new");
    r = ddfRun({"create", last, "--year", "2025", "--channels", "1", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(y.tmp / ".T_2025.new"), std::string::npos) << r.err;
    writeFile(y.tmp / "latest.csv", csvLines(2025, 6, 1, 5, 0, 0, 10, 2, 3600000));
    r = runProcess(TARVIMOX_BINARY, {y.tmp / "latest.csv", y.base, y.tmp / "long.csv", y.tmp / "dt.log", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Can not open output file file : " + last), std::string::npos) << r.err;
    EXPECT_EQ(readFile(last + ".ddf"), header);
  }
  const Years y;
  for (const char* f : {".ddf", ".1", ".2"}) std::filesystem::remove(y.base + "_2026" + f);
  makeDir(y.tmp / ".T_2026.new");
  EXPECT_EQ(ddfRun({"next-year", y.base, "--year", "2026"}).status, 0);
  EXPECT_TRUE(y.tmp.contents() == y.with2026);
}

// `ddf create --force` killed at moments spread over a clean run: right after each kill a
// reader without the lock finds the old data set or the new one, each whole (its header and
// every data file it names, of the size it says); the next program that takes the lock leaves
// exactly one of them and nothing beside.
TEST(Crash, KilledReplacesLeaveTheOldDataSetOrTheNew) {
  TempDir tmp;
  const std::string name = tmp / "X";
  const std::vector<std::string> make = {"create", name, "--start", "2025-01-01", "--length", "1000000",
                                         "--channels", "2", "--code", "u2"};
  const std::vector<std::string> replace = {"create", name, "--start", "2025-01-01", "--length", "1000000",
                                            "--channels", "3", "--force"};
  ASSERT_EQ(ddfRun(make).status, 0);
  const auto oldSet = tmp.contents();
  long runUs = 0;
  for (int i = 0; i < 3; ++i) {
    for (const auto& [f, bytes] : tmp.contents()) ::unlink((tmp / f).c_str());
    for (const auto& [f, bytes] : oldSet) writeFile(tmp / f, bytes);
    const ProcessResult clean = ddfRun(replace);
    ASSERT_EQ(clean.status, 0) << clean.err;
    if (i == 0 || clean.elapsedUs < runUs) runUs = clean.elapsedUs;
  }
  const auto newSet = tmp.contents();
  const int points = 30;
  int killed = 0, sawOld = 0, sawNew = 0;
  for (int i = 0; i < points; ++i) {
    for (const auto& n : listDir(tmp.path())) std::filesystem::remove_all(tmp / n);
    for (const auto& [f, bytes] : oldSet) writeFile(tmp / f, bytes);
    const long delay = runUs * i / points + runUs / (2 * points);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
    ProcessOptions o;
    o.killAfterUs = delay;
    if (runProcess(DDF_BINARY, replace, o).signal == SIGKILL) ++killed;
    iddf h(name);
    ASSERT_EQ(h.Status(), 0);
    const bool isNew = readFile(name + ".ddf") == newSet.at("X.ddf");
    EXPECT_TRUE(isNew || readFile(name + ".ddf") == oldSet.at("X.ddf"));
    for (int c = 0; c < h.Channels(); ++c) {
      struct stat st;
      ASSERT_EQ(::stat(h.Chan(c)->Path().c_str(), &st), 0) << h.Chan(c)->Path();
      EXPECT_EQ(st.st_size, static_cast<long>(h.Chan(c)->Samples()) * (isNew ? 4 : 2));
    }
    ddf next;  // the next taker of the lock
    ASSERT_TRUE(next.open(name)) << next.Status();
    ASSERT_TRUE(next.close());
    EXPECT_TRUE(tmp.contents() == (isNew ? newSet : oldSet));
    ++(isNew ? sawNew : sawOld);
  }
  std::printf("cut off: %d of %d replaces killed; %d left the old data set, %d the new one\n", killed,
              points, sawOld, sawNew);
}

}  // namespace hardening
