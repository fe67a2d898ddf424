// Single faults put into the test copies of the programs by name: syncs, renames, positioned
// writes and truncation failed with EIO or ENOSPC, interrupted, or cut short; and the walk of
// openBeneath (openat2 refused, as without it) against the kernel's resolution on the data
// file names of a header.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

ProcessResult faulty(const Station& s, const std::string& plan) {
  ProcessOptions o;
  o.env = {plan.empty() ? "TARVIMOX_FAULT" : "TARVIMOX_FAULT=" + plan};
  return runProcess(TARVIMOX_FAULTY_BINARY, s.args(), o);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each word of the data file is the one before the run or the one after a clean run.
bool wordsOldOrNew(const std::string& got, const std::string& before, const std::string& after, int width) {
  if (got.size() > std::max(before.size(), after.size())) return false;
  for (std::size_t at = 0; at < got.size(); at += static_cast<std::size_t>(width)) {
    const std::string w = got.substr(at, static_cast<std::size_t>(width));
    if (!(at < before.size() && before.compare(at, w.size(), w) == 0) &&
        !(at < after.size() && after.compare(at, w.size(), w) == 0))
      return false;
  }
  return true;
}

// A converter run with each of these faults: the exit status, the cause named where one is
// failed, every file as before or as after a clean run (the archive: its old bytes followed
// by a leading part of the latest CSV where the append could not be taken back), and a rerun
// without the fault leaves the files of a clean run.
TEST(SystemCalls, FailedInterruptedAndCutShortInsideTheConverter) {
  const struct {
    const char* plan;
    int status;
    int cause;  // named in the output; 0 for none
  } cases[] = {
      {"eio@fsync", 1, EIO},             // the DT log's temporary file, then the data files
      {"enospc@fsync#3", 1, ENOSPC},     // a data file
      {"eio@fdatasync", 1, EIO},         // the archive
      {"enospc@fdatasync", 1, ENOSPC},
      {"eio@renameat", 1, EIO},          // the DT log's and the header's replace
      {"enospc@renameat#2", 1, ENOSPC},  // the header's alone
      {"eio@pwrite", 1, EIO},            // the samples
      {"enospc@pwrite#2", 1, ENOSPC},
      // The append fails midway, and so does its taking back: the archive keeps a part.
      {"short@write#1,enospc@write#2,eio@ftruncate", 1, ENOSPC},
      {"eintr@fsync", 0, 0},
      {"eintr@fdatasync", 0, 0},
      {"eintr@renameat", 0, 0},
      {"eintr@pwrite", 0, 0},
      {"eintr@write", 0, 0},
      {"eintr@ftruncate,short@write#1,enospc@write#2", 1, ENOSPC},  // taken back all the same
      {"short@pwrite", 0, 0},
      {"short@write", 0, 0},
      {"short@read", 0, 0},
      {"short@pread", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    const Station s(100, 1000);
    const ProcessResult r = faulty(s, c.plan);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.cause != 0) {
      EXPECT_NE((r.out + r.err).find(std::strerror(c.cause)), std::string::npos) << r.out << r.err;
    }
    const std::string header = readFile(s.headerPath);
    EXPECT_TRUE(header == s.headerBefore || header == s.headerAfter());
    EXPECT_TRUE(wordsOldOrNew(readFile(s.dataPath(1)), s.dataBefore(1), s.dataAfter(1), 4));
    EXPECT_TRUE(wordsOldOrNew(readFile(s.dataPath(2)), s.dataBefore(2), s.dataAfter(2), 2));
    const std::string archive = readFile(s.archivePath);
    const bool cutBackFailed = std::string(c.plan).find("eio@ftruncate") != std::string::npos;
    if (cutBackFailed) {
      EXPECT_GT(archive.size(), s.archiveBefore.size());
      EXPECT_LT(archive.size(), (s.archiveBefore + s.csv).size());
      EXPECT_EQ(archive, (s.archiveBefore + s.csv).substr(0, archive.size()));
    } else {
      EXPECT_TRUE(archive == s.archiveBefore || archive == s.archiveBefore + s.csv) << archive.size();
    }
    const std::string dt = readFile(s.dtLogPath);
    EXPECT_TRUE(dt.empty() || dt == s.dtLogAfter()) << dt;
    EXPECT_EQ(strayFiles(s), std::vector<std::string>{});
    if (c.status == 0) {
      EXPECT_BYTES(s.headerPath, s.headerAfter());
      EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
      EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
      EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
      EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv);
      continue;
    }
    const ProcessResult again = faulty(s, "");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_BYTES(s.headerPath, s.headerAfter());
    EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
    EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
    EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
    const bool cut = archive.back() != '\n';
    EXPECT_BYTES(s.archivePath, archive + (cut ? "\n" : "") + s.csv);
  }
}

// The DT log in a folder that takes no new entry is rewritten in place: its positioned write,
// truncation and sync failed, interrupted and cut short there.
TEST(SystemCalls, TheDtLogRewrittenInPlace) {
  const struct {
    const char* plan;
    int status;
    int cause;
  } cases[] = {
      {"eio@ftruncate", 1, EIO}, {"enospc@pwrite", 1, ENOSPC}, {"eio@fsync", 1, EIO},
      {"eintr@ftruncate", 0, 0}, {"eintr@pwrite", 0, 0},       {"short@pwrite", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    Station s(50, 1000);
    const std::string old = "01.01.2025 00:00:00.000 and more than a line's worth\n";
    writeFile(s.dtLogPath, old);
    if (!makeUnwritable(s.tmp / "out")) GTEST_SKIP() << "no way to make a folder unwritable here";
    const ProcessResult r = faulty(s, c.plan);
    undoUnwritable(s.tmp / "out");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.cause != 0) {
      EXPECT_NE((r.out + r.err).find(std::strerror(c.cause)), std::string::npos) << r.out << r.err;
      const std::string header = readFile(s.headerPath), dt = readFile(s.dtLogPath);
      EXPECT_TRUE(header == s.headerBefore || header == s.headerAfter());
      // Not atomic in place: a cut that fails leaves the new line before the old one's rest.
      EXPECT_TRUE(dt == old || dt.compare(0, s.dtLogAfter().size(), s.dtLogAfter()) == 0) << dt;
    } else {
      EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
      EXPECT_BYTES(s.headerPath, s.headerAfter());
    }
    EXPECT_EQ(listDir(s.tmp / "out"), (std::vector<std::string>{"dt.log", "long.csv"}));
  }
}

// A data file name that ends in a slash asks for a folder: the kernel refuses it (EISDIR),
// and so does the walk, which once wrote the file without the slash; nothing is made.
TEST(Walk, ADataFileNameEndingInASlashIsRefusedBothWays) {
  for (const char* plan : {"", "enosys@openat2", "eperm@openat2"}) {
    SCOPED_TRACE(*plan ? plan : "the kernel's resolution");
    Station s(50, 1000);
    s.headerBefore = replaced(s.headerBefore, "file{ST_2025.2}", "file{ST_2025.2/}");
    s.reset();
    const ProcessResult r = faulty(s, plan);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(std::strerror(EISDIR)), std::string::npos) << r.err;
    EXPECT_BYTES(s.headerPath, s.headerBefore);
    EXPECT_FALSE(exists(s.dataPath(2)));
    EXPECT_EQ(strayFiles(s), std::vector<std::string>{});
  }
}

// Repeated slashes in a data file name are one: both ways write the same file, which the walk
// once refused as outside the folder.
TEST(Walk, RepeatedSlashesInADataFileNameAreOneBothWays) {
  for (const char* plan : {"", "enosys@openat2", "eperm@openat2"}) {
    SCOPED_TRACE(*plan ? plan : "the kernel's resolution");
    Station s(50, 1000);
    makeDir(s.dataDir + "/d");
    makeDir(s.dataDir + "/d/e");
    s.headerBefore = replaced(s.headerBefore, "file{ST_2025.2}", "file{d//e///ST_2025.2}");
    s.reset();
    const ProcessResult r = faulty(s, plan);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_BYTES(s.dataDir + "/d/e/ST_2025.2", s.dataAfter(2));
    EXPECT_BYTES(s.headerPath, replaced(s.headerAfter(), "file{ST_2025.2}", "file{d//e///ST_2025.2}"));
  }
}

}  // namespace
}  // namespace hardening
