// The latest CSV file rewritten in place while a run reads it: the run reads its own copy in the
// archive, so it ends well and the data set holds exactly the samples of the bytes it appended
// (the old file, the new one, or, when the rewrite came during the append itself, the bytes
// the append copied), at whatever moment the rewrite comes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

// The same bytes with other values: every channel-1 value from 1.00 to 1.99 becomes 3.xx.
std::string otherValues(std::string csv) {
  for (std::size_t at = 0; (at = csv.find(",1.", at)) != std::string::npos; at += 3) csv[at + 1] = '3';
  return csv;
}

TEST(Rewritten, ARunReadsTheCopyItAppended) {
  Station s(20000, 20000);
  const std::string before = s.csv, after = otherValues(s.csv);
  ASSERT_EQ(before.size(), after.size());
  ASSERT_NE(before, after);
  ProcessOptions o;
  o.env = {"TARVIMOX_READ_BUDGET=64K"};  // read twice, in blocks
  // The data set a clean run on each version leaves.
  std::string reference[2][2];
  long runUs = 0;
  for (int v = 0; v < 2; ++v) {
    s.reset();
    writeFile(s.csvPath, v == 0 ? before : after);
    const ProcessResult r = runProcess(TARVIMOX_BINARY, s.args(), o);
    ASSERT_EQ(r.status, 0) << r.err;
    runUs = std::max(runUs, r.elapsedUs);
    reference[v][0] = readFile(s.headerPath);
    reference[v][1] = readFile(s.dataPath(1));
  }
  ASSERT_NE(reference[0][1], reference[1][1]);
  const int points = 12;
  for (int i = 0; i < points; ++i) {
    s.reset();
    const long delay = runUs * i / points;
    std::thread rewrite([&] {
      ::usleep(static_cast<useconds_t>(delay));
      const int fd = ::open(s.csvPath.c_str(), O_WRONLY);
      (void)!::pwrite(fd, after.data(), after.size(), 0);
      ::close(fd);
    });
    const ProcessResult r = runProcess(TARVIMOX_BINARY, s.args(), o);
    rewrite.join();
    SCOPED_TRACE("rewritten after " + std::to_string(delay) + " us");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string archive = readFile(s.archivePath);
    ASSERT_EQ(archive.compare(0, s.archiveBefore.size(), s.archiveBefore), 0);
    const std::string copy = archive.substr(s.archiveBefore.size());
    const int v = copy == before ? 0 : copy == after ? 1 : -1;
    if (v >= 0) {
      EXPECT_TRUE(readFile(s.headerPath) == reference[v][0]);
      EXPECT_TRUE(readFile(s.dataPath(1)) == reference[v][1]) << "version " << v;
      continue;
    }
    // Rewritten while the append copied it: the archive holds what was read, and so does the
    // data set, as a clean run on those bytes leaves it.
    Station t(20000, 20000);
    writeFile(t.csvPath, copy);
    ASSERT_EQ(runProcess(TARVIMOX_BINARY, t.args(), o).status, 0);
    EXPECT_TRUE(readFile(s.headerPath) == readFile(t.headerPath));
    EXPECT_TRUE(readFile(s.dataPath(1)) == readFile(t.dataPath(1))) << "a mixed copy";
  }
}

}  // namespace
}  // namespace hardening
