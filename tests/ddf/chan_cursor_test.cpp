// A channel's write cursor: gap filling, offset skipping, the write buffer, and runs of
// undefined samples written as whole blocks of the word.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "chan_fixture.h"
#include "ddf/ddf.h"
#include "fixture.h"

namespace {

using chantest::undef;
using chantest::fromSection;

TEST(Cursor, GapFillingAndOffsetSkipping) {
  TempDir d;
  const double v[3] = {1, 2, 3};
  {  // an empty channel given one value at index 5: five undefined samples, then the value
    chan c(d / "A", 1, 0, 0, 2);
    EXPECT_EQ(c.rewrite(1, v, 5), 0);
    EXPECT_EQ(c.Length(), 6);
    EXPECT_EQ(c.Samples(), 6);
  }
  EXPECT_EQ(readFile(d / "A.1"), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0x00, 0x80}));
  {  // all values before the window: nothing opened, the status stays -8
    chan c(d / "B", 1, 0, 10, 2);
    EXPECT_EQ(c.rewrite(1, v, 3), -8);
    EXPECT_EQ(c.rewrite(3, v, 7), -8);
  }
  EXPECT_FALSE(exists(d / "B.1"));
  {  // three values at offset - 1: the first is left out
    chan c(d / "C", 1, 0, 10, 2);
    EXPECT_EQ(c.rewrite(3, v, 9), -13);
    EXPECT_EQ(c.Offset(), 10);
    EXPECT_EQ(c.Length(), 12);
    // inside the window: replaced in place, the length stays
    EXPECT_EQ(c.rewrite(1, v, 10), 0);
    EXPECT_EQ(c.Length(), 12);
    EXPECT_EQ(c.rewrite(1, v, 0), -13);
  }
  EXPECT_EQ(readFile(d / "C.1"), bytes({0x00, 0x80, 0x02, 0x80}));
  {  // append after the last stored sample, u3 takes three bytes a sample
    chan c(d / "D", 4, 1, 3, 2);
    EXPECT_EQ(c.write(3, v), 0);
    EXPECT_EQ(c.write(0, v), 0);
    EXPECT_EQ(c.write(1, v + 2), 0);
    EXPECT_EQ(c.Length(), 7);
  }
  EXPECT_EQ(readFile(d / "D.4"), bytes({0x00, 0x00, 0x80, 0x01, 0x00, 0x80, 0x02, 0x00, 0x80,
                                        0x02, 0x00, 0x80}));
}

TEST(Cursor, WritesAreBufferedUntilFullJumpSyncOrClose) {
  TempDir d;
  chan c(d / "S", 1, 0, 0, 2);
  for (int i = 0; i < 1000; ++i) {
    const double v = i;
    ASSERT_EQ(c.rewrite(1, &v, i), 0);
  }
  EXPECT_EQ(readFile(d / "S.1").size(), 0u) << "sequential writes stay in the buffer";
  EXPECT_EQ(c.startSync(), 0);
  EXPECT_EQ(readFile(d / "S.1").size(), 2000u) << "starting the writeback flushes the buffer";
  const double v = 7;
  ASSERT_EQ(c.rewrite(1, &v, 1000), 0);
  EXPECT_EQ(c.sync(), 0);
  EXPECT_EQ(readFile(d / "S.1").size(), 2002u);
}

TEST(Cursor, LongRunsAcrossTheBufferWithJumpsReadBackExactly) {
  TempDir d;
  const int n = 100000;  // beyond one buffer of u3 samples
  std::vector<double> expect(n + 10, undef);
  chan c(d / "S", 1, 1, 0, 2);
  for (int i = 0; i < n; i += (i % 7 == 0) ? 3 : 1) {  // gaps filled with undefined samples
    const double v = i % 5000;
    ASSERT_EQ(c.rewrite(1, &v, i), 0);
    expect[i] = v;
  }
  for (int i : {5, 70000, 3, n - 1, 22000}) {  // jumps back into the window
    const double v = -i % 1000;
    ASSERT_EQ(c.rewrite(1, &v, i), 0);
    expect[i] = v;
  }
  std::vector<double> got(n + 10);
  EXPECT_EQ(c.read(n + 10, got.data(), 0), 0);
  EXPECT_EQ(got, expect);
  EXPECT_EQ(readFile(d / "S.1").size(), static_cast<std::size_t>(c.Length()) * 3);
}

// The undefined word of each code as stored, and n of them.
const std::string undefinedWord[4] = {bytes({0xFF, 0xFF}), bytes({0xFF, 0xFF, 0xFF}),
                                      bytes({0xFF, 0xFF, 0xFF, 0xFF}), bytes({0x99, 0x76, 0x16, 0x7F})};
std::string undefinedWords(int code, long long n) {
  std::string s;
  for (long long i = 0; i < n; ++i) s += undefinedWord[code];
  return s;
}

// Runs of undefined samples are written as whole blocks of the word (1 MiB a call): lengths
// about such a block and the write buffer, after buffered samples and before the next
// sample, appended, filling a gap, and completing a file cut short.
TEST(Cursor, LongRunsOfUndefinedSamplesAreTheWordRepeated) {
  for (int code = 0; code < 4; ++code) {
    const int width = chan::lSize[code];
    const long long block = (1 << 20) / width, buffer = 65536 / width;
    for (long long n : {buffer - 1, buffer + 1, block - 1, block, block + 1, 2 * block + 5}) {
      SCOPED_TRACE("code " + std::to_string(code) + ", " + std::to_string(n) + " samples");
      TempDir d;
      const double v[2] = {1, 2};
      {  // the encodings of the two values and of the second alone
        chan c(d / "E", 1, code, 0, 2);
        ASSERT_EQ(c.write(2, v), 0);
        chan e(d / "E", 2, code, 0, 2);
        ASSERT_EQ(e.write(1, v + 1), 0);
      }
      const std::string one = readFile(d / "E.1"), two = readFile(d / "E.2");
      const std::string expect = one + undefinedWords(code, n) + two;
      {  // appended
        chan c(d / "A", 1, code, 0, 2);
        ASSERT_EQ(c.write(2, v), 0);
        ASSERT_EQ(c.writeUndefined(static_cast<int>(n)), 0);
        ASSERT_EQ(c.write(1, v + 1), 0);
        EXPECT_EQ(c.Length(), n + 3);
      }
      EXPECT_EQ(readFile(d / "A.1"), expect);
      {  // a gap before a sample
        chan c(d / "G", 1, code, 0, 2);
        ASSERT_EQ(c.rewrite(2, v, 0), 0);
        ASSERT_EQ(c.rewrite(1, v + 1, static_cast<int>(n) + 2), 0);
      }
      EXPECT_EQ(readFile(d / "G.1"), expect);
      // a file of the two samples whose header says n + 3: completed when opened for update
      writeFile(d / "X.1", one);
      auto c = fromSection(d.path() + "/", "length{" + std::to_string(n + 3) + "} channel{1} code{" +
                                               chan::cod[code] + "} file{X.1}", 1);
      ASSERT_EQ(c->rewrite(1, v + 1, static_cast<int>(n) + 2), 0);
      c.reset();
      EXPECT_EQ(readFile(d / "X.1"), expect);
    }
  }
}

TEST(Cursor, AFailedRunOfUndefinedSamplesKeepsTheSystemsReason) {
  TempDir d;
  const int status = inChild([&] {
    limitFileSize(3000000);  // within the third block of f4 words
    chan c(d / "S", 1, 3, 0, 2);
    const int s = c.writeUndefined(1 << 20);
    return s == ddf_status::writeFailed && c.SysError() == EFBIG && c.Length() == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(d / "S.1"), undefinedWords(3, 750000));
}

}  // namespace
