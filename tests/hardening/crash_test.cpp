// The converter killed with SIGKILL at many moments of a run over a day of samples. After each
// kill the data set must read with status 0, every data file must cover its header's window,
// the archive must hold its old bytes followed by a part of the latest CSV, and a second,
// uninterrupted run must leave exactly the files of a clean run and no temporary file: a
// temporary file that a kill left is taken over and renamed away by the next replace.
//
// TARVIMOX_CRASH_KILLS sets the number of kill points (default 30, spread evenly over the time
// of a clean run); a long soak: TARVIMOX_CRASH_KILLS=1000.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ddf/ddf.h"
#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

int killPoints() {
  const char* e = std::getenv("TARVIMOX_CRASH_KILLS");
  const int n = e ? std::atoi(e) : 0;
  return n > 0 ? n : 30;
}

// The data set's state right after a kill.
void expectSurvived(const Station& s, long delayUs) {
  SCOPED_TRACE("killed after " + std::to_string(delayUs) + " us");
  iddf h;
  ASSERT_TRUE(h.open(s.name)) << "status " << h.Status();
  const std::string header = readFile(s.headerPath);
  EXPECT_TRUE(header == s.headerBefore || header == s.headerAfter()) << header;
  for (int i = 0; i < h.Channels(); ++i) {
    const chan& c = *h.Chan(i);
    const long need = static_cast<long>(c.Samples()) * codeWidth(chan::codeName(c.Code()));
    EXPECT_GE(static_cast<long>(readFile(c.Path()).size()), need) << c.Path();
  }
  // The archive: the old bytes, then a leading part of the latest CSV.
  const std::string a = readFile(s.archivePath);
  ASSERT_GE(a.size(), s.archiveBefore.size());
  EXPECT_EQ(a.substr(0, s.archiveBefore.size()), s.archiveBefore);
  const std::string added = a.substr(s.archiveBefore.size());
  EXPECT_EQ(added, s.csv.substr(0, added.size()));
  // The DT log, when there is one, is a whole line.
  const std::string dt = readFile(s.dtLogPath);
  EXPECT_TRUE(dt.empty() || dt == s.dtLogAfter()) << dt;
}

TEST(Crash, KilledAtManyMomentsTheDataSetStaysWhole) {
  const long samples = 86400;
  const Station s(samples, 86400);

  // Clean runs: their files are the reference, the quickest one's time spreads the kill points
  // (the first run of a series is often the slowest).
  long runUs = 0;
  for (int i = 0; i < 3; ++i) {
    s.reset();
    const ProcessResult clean = s.run();
    ASSERT_EQ(clean.status, 0) << clean.err;
    if (i == 0 || clean.elapsedUs < runUs) runUs = clean.elapsedUs;
  }
  const auto reference = dirContents(s.dataDir);
  ASSERT_TRUE(reference.at("ST_2025.ddf") == s.headerAfter());
  ASSERT_TRUE(reference.at("ST_2025.1") == s.dataAfter(1));
  ASSERT_TRUE(reference.at("ST_2025.2") == s.dataAfter(2));

  const int points = killPoints();
  int killed = 0, stray = 0;
  for (int i = 0; i < points; ++i) {
    s.reset();
    const long delay = runUs * i / points + runUs / (2 * points);
    const ProcessResult r = s.run(-1, delay);
    if (r.signal == SIGKILL) ++killed;
    expectSurvived(s, delay);
    // A killed replace may leave its temporary file; the next run takes it over.
    for (const auto& n : strayFiles(s)) {
      ++stray;
      std::printf("crash: after a kill at %ld us a temporary file stays: %s\n", delay, n.c_str());
    }
    for (const auto& n : listDir(s.tmp / "out"))
      if (n != "long.csv" && n != "dt.log") {
        ++stray;
        std::printf("crash: after a kill at %ld us a temporary file stays: out/%s\n", delay, n.c_str());
      }

    const std::string killedArchive = readFile(s.archivePath);
    const ProcessResult again = s.run();
    ASSERT_EQ(again.status, 0) << "after a kill at " << delay << " us: " << again.err;
    EXPECT_EQ(strayFiles(s), std::vector<std::string>{}) << "after a kill at " << delay << " us";
    EXPECT_EQ(listDir(s.tmp / "out"), (std::vector<std::string>{"dt.log", "long.csv"}));
    EXPECT_TRUE(dirContents(s.dataDir) == reference) << "after a kill at " << delay << " us";
    EXPECT_EQ(readFile(s.dtLogPath), s.dtLogAfter());
    // The archive as the kill left it, a line end when that cut a line, then the latest CSV.
    const bool cut = !killedArchive.empty() && killedArchive.back() != '\n';
    EXPECT_TRUE(readFile(s.archivePath) == killedArchive + (cut ? "\n" : "") + s.csv)
        << "after a kill at " << delay << " us";
    if (HasFailure()) break;
  }
  // Most points fall inside the run; the last ones may see a quick run end first.
  EXPECT_GE(killed, points / 3);
  RecordProperty("kill_points", points);
  RecordProperty("killed", killed);
  RecordProperty("stray_temporary_files", stray);
  std::printf("crash: %d kill points over a %ld us run, %d killed, %d stray temporary files\n",
              points, runUs, killed, stray);
}

}  // namespace
}  // namespace hardening
