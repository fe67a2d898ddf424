// Faults injected into real runs of the converter, each checked by what is on disk afterwards:
// the archive holds its old bytes plus the whole latest CSV, or exactly its old bytes; the
// header is the old one or the new one, byte for byte; no temporary file is left; the exit
// status is 1 and the message names the failure. A rerun without the fault then gives the
// files of a clean run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ddf/ddf.h"
#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

// The data set reads with status 0 and every data file covers its channel's window.
void expectReadable(const Station& s) {
  iddf h;
  ASSERT_TRUE(h.open(s.name)) << "status " << h.Status();
  for (int i = 0; i < h.Channels(); ++i) {
    const chan& c = *h.Chan(i);
    const long need = static_cast<long>(c.Samples()) * codeWidth(chan::codeName(c.Code()));
    EXPECT_GE(static_cast<long>(readFile(c.Path()).size()), need) << c.Path();
  }
  EXPECT_EQ(strayFiles(s), std::vector<std::string>{});
}

void expectArchiveWholeOrOld(const Station& s) {
  const std::string a = readFile(s.archivePath);
  EXPECT_TRUE(a == s.archiveBefore || a == s.archiveBefore + s.csv)
      << "archive holds " << a.size() << " bytes: old " << s.archiveBefore.size() << ", csv "
      << s.csv.size();
}

// After the fault is gone, a rerun gives exactly the files of a clean run.
void expectRecovers(const Station& s) {
  const ProcessResult r = s.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_BYTES(s.headerPath, s.headerAfter());
  EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
  EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
  EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
  EXPECT_EQ(strayFiles(s), std::vector<std::string>{});
}

// The close failure's line, up to the cause that follows it (": FILE: REASON") when the
// system gave one.
std::string writeError(const Station& s, int status) {
  return "Error writing DDF -> " + s.name + ", status " + std::to_string(status);
}

std::string writeError(const Station& s, int status, const std::string& file, int error) {
  return writeError(s, status) + ": " + file + ": " + std::strerror(error) + "\n";
}

TEST(Fault, CleanRunLeavesTheExpectedFiles) {
  const Station s(100, 1000);
  const ProcessResult r = s.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv);
  EXPECT_BYTES(s.headerPath, s.headerAfter());
  EXPECT_NE(s.headerAfter(), s.headerBefore);  // channel 2's window grew
  EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
  EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
  EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
  expectReadable(s);
}

// The header's folder takes no new entry: the header cannot be replaced, so it is rewritten in
// place, synced, as are the data files; with no lock file there yet, the header itself takes
// the lock. Nothing new appears in the folder.
TEST(Fault, HeaderFolderUnwritable) {
  for (const bool lockFile : {true, false}) {
    SCOPED_TRACE(lockFile ? "a lock file there" : "no lock file");
    Station s(100, 1000);
    writeFile(s.dataPath(2), "");  // a file that cannot be made would fail the data set
    if (lockFile) writeFile(s.name + ".lock", "");
    if (!makeUnwritable(s.dataDir)) GTEST_SKIP() << "no way to make a folder unwritable here";
    const ProcessResult r = s.run();
    undoUnwritable(s.dataDir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_BYTES(s.headerPath, s.headerAfter());
    EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
    EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
    EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv);
    EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
    EXPECT_EQ(exists(s.name + ".lock"), lockFile);
    EXPECT_EQ(strayFiles(s), std::vector<std::string>{});
  }
}

// A data file that would have to be made in such a folder: the data set fails with the cause
// named, its header stays as it was, nothing new appears.
TEST(Fault, DataFileCannotBeMade) {
  Station s(100, 1000);
  if (!makeUnwritable(s.dataDir)) GTEST_SKIP() << "no way to make a folder unwritable here";
  const ProcessResult r = s.run();
  undoUnwritable(s.dataDir);
  EXPECT_EQ(r.status, 1);
  const int why = ::geteuid() == 0 ? EPERM : EACCES;
  EXPECT_NE(r.err.find(writeError(s, 9, s.dataPath(2), why)), std::string::npos) << r.err;
  EXPECT_BYTES(s.headerPath, s.headerBefore);
  EXPECT_FALSE(exists(s.dataPath(2)));
  EXPECT_FALSE(exists(s.name + ".lock"));
  EXPECT_EQ(strayFiles(s), std::vector<std::string>{});
  expectRecovers(s);
}

// A file-size limit below the header's size: the samples fit, the new header does not.
TEST(Fault, HeaderLargerThanTheFileSizeLimit) {
  const Station s(10, 100, 0, std::string(1500, 'c'));
  const long limit = 1024;
  ASSERT_GT(static_cast<long>(s.headerAfter().size()), limit);
  ASSERT_LT(static_cast<long>((s.archiveBefore + s.csv).size()), limit);
  const ProcessResult r = s.run(limit);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(writeError(s, 17, s.headerPath, EFBIG)), std::string::npos) << r.err;
  EXPECT_BYTES(s.headerPath, s.headerBefore);
  EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv);
  expectReadable(s);
  expectRecovers(s);
}

// Samples at byte offsets past the limit: the data file write fails; the header stays old.
TEST(Fault, DataFilePastTheFileSizeLimit) {
  const Station s(20, 5000, 3000);
  const long limit = 4096;  // channel 1 writes from byte 12000 on, channel 2 from byte 6000
  const ProcessResult r = s.run(limit);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(writeError(s, 14, s.dataPath(1), EFBIG)), std::string::npos) << r.err;
  EXPECT_BYTES(s.headerPath, s.headerBefore);
  EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv);
  expectReadable(s);
  expectRecovers(s);
}

// Channel 2's data file is a folder: it cannot be opened, nothing more is written to the data
// set and its header stays as it was.
TEST(Fault, DataFileIsAFolder) {
  const Station s(50, 1000);
  makeDir(s.dataPath(2));
  const ProcessResult r = s.run();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(writeError(s, 9, s.dataPath(2), EISDIR)), std::string::npos) << r.err;
  EXPECT_BYTES(s.headerPath, s.headerBefore);
  EXPECT_TRUE(isDirectory(s.dataPath(2)));
  ::rmdir(s.dataPath(2).c_str());
  expectReadable(s);
  expectRecovers(s);
}

// The archive is a folder: the append is reported and the run goes on to the end.
TEST(Fault, ArchiveIsAFolder) {
  Station s(50, 1000);
  ::unlink(s.archivePath.c_str());
  makeDir(s.archivePath);
  const ProcessResult r = s.run();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Something wrong -> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(s.archivePath), std::string::npos);
  EXPECT_TRUE(listDir(s.archivePath).empty());
  EXPECT_BYTES(s.headerPath, s.headerAfter());
  EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
  EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
}

// The archive reaches the file-size limit before or in the middle of the appended bytes. It
// must end holding exactly its old bytes or all of them plus the latest CSV, never a cut-off
// line that the next run would glue its first line to.
void archiveAtLimit(long room) {
  Station s(20, 1000);
  s.archiveBefore = std::string(3000, 'a') + "\n";
  s.reset();
  const long limit = static_cast<long>(s.archiveBefore.size()) + room;
  const ProcessResult r = s.run(limit);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Something wrong -> "), std::string::npos) << r.out;
  expectArchiveWholeOrOld(s);
  EXPECT_BYTES(s.headerPath, s.headerAfter());  // the rest of the run is unharmed
  EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
}

TEST(Fault, ArchiveAlreadyAtTheFileSizeLimit) { archiveAtLimit(0); }

// The first 100 bytes of the latest CSV fit below the limit; the failed append takes them back.
TEST(Fault, ArchiveReachesTheFileSizeLimitMidway) { archiveAtLimit(100); }

// The DT log's folder is missing: its message ends the output, the data set is complete and
// no temporary file is left anywhere.
TEST(Fault, DtLogFolderMissing) {
  Station s(50, 1000);
  s.dtLogPath = s.tmp / "missing/dt.log";
  const ProcessResult r = s.run();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\n Can't open DT log file " + s.dtLogPath;
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_FALSE(exists(s.tmp / "missing"));
  EXPECT_BYTES(s.headerPath, s.headerAfter());
  EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
  EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
  EXPECT_EQ(listDir(s.tmp / "out"), std::vector<std::string>{"long.csv"});
}

// The DT log's folder takes no new entry: the DT log is rewritten in place, synced; no
// temporary file.
TEST(Fault, DtLogFolderUnwritable) {
  Station s(50, 1000);
  writeFile(s.dtLogPath, "01.01.2025 00:00:00.000\n");
  if (!makeUnwritable(s.tmp / "out")) GTEST_SKIP() << "no way to make a folder unwritable here";
  const ProcessResult r = s.run();
  undoUnwritable(s.tmp / "out");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
  EXPECT_EQ(listDir(s.tmp / "out"), (std::vector<std::string>{"dt.log", "long.csv"}));
  EXPECT_BYTES(s.headerPath, s.headerAfter());
}

// The latest CSV cannot be read (missing, a folder, no permission): the append is reported,
// the reader finds no samples (a folder stops the run at once), and neither the data set nor
// the DT log is touched.
TEST(Fault, LatestCsvUnreadable) {
  enum Kind { missing, folder, noPermission };
  for (const Kind kind : {missing, folder, noPermission}) {
    SCOPED_TRACE(kind);
    Station s(50, 1000);
    ::unlink(s.csvPath.c_str());
    if (kind == folder) makeDir(s.csvPath);
    if (kind == noPermission) {
      if (::geteuid() == 0) continue;  // root reads it anyway
      writeFile(s.csvPath, s.csv);
      ::chmod(s.csvPath.c_str(), 0);
    }
    const ProcessResult r = s.run();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Something wrong -> " ), std::string::npos) << r.out;
    // A folder is no regular file: refused before anything is read.
    if (kind == folder)
      EXPECT_NE(r.out.find("refused: " + s.csvPath + " is not a regular file\n"), std::string::npos)
          << r.out;
    else
      EXPECT_NE(r.err.find("Error. Not enought data!\n"), std::string::npos) << r.err;
    EXPECT_BYTES(s.archivePath, s.archiveBefore);
    EXPECT_BYTES(s.headerPath, s.headerBefore);
    EXPECT_BYTES(s.dataPath(1), s.dataBefore(1));
    EXPECT_FALSE(exists(s.dataPath(2)));
    EXPECT_FALSE(exists(s.dtLogPath));
  }
}

}  // namespace
}  // namespace hardening
