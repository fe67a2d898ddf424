// Channel data files: sample encoding, gap filling, offset skipping, open modes, the window
// fill on opening, the read path and the limits of the byte positions.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "ddf/ddf.h"
#include "fixture.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double undef = UNDEF::Undef;

// Stores one value in a fresh channel and gives the bytes of its data file.
std::string encode(int code, double v, double scale = 1, double sensitivity = 1,
                   double base = 0) {
  TempDir d;
  {
    chan c(d / "S", 1, code, 0, 2);
    c.setScale(scale);
    c.setSensitivity(sensitivity);
    c.setBase(base);
    EXPECT_EQ(c.write(1, &v), 0);
  }
  return readFile(d / "S.1");
}

TEST(Encoding, EveryCodeAtItsLimitsAndOutOfRange) {
  struct Case {
    int code;
    double v;
    std::string bytes;
  };
  const Case cases[] = {
      {0, 0, bytes({0xFF, 0x7F})},
      {0, 1, bytes({0x00, 0x80})},
      {0, 0.5, bytes({0x00, 0x80})},  // halves go up
      {0, -0.5, bytes({0xFF, 0x7F})},
      {0, -32767.5, bytes({0x00, 0x00})},
      {0, 32767.4, bytes({0xFE, 0xFF})},
      {0, -32768, bytes({0xFF, 0xFF})},
      {0, 32767.5, bytes({0xFF, 0xFF})},
      {0, undef, bytes({0xFF, 0xFF})},
      {0, 1.5e38, bytes({0xFF, 0xFF})},
      {0, nan, bytes({0xFF, 0xFF})},
      {0, -1e300, bytes({0xFF, 0xFF})},
      {1, 0, bytes({0xFF, 0xFF, 0x7F})},
      {1, 1, bytes({0x00, 0x00, 0x80})},
      {1, -8388607.5, bytes({0x00, 0x00, 0x00})},
      {1, 8388607.4, bytes({0xFE, 0xFF, 0xFF})},
      {1, 8388607.5, bytes({0xFF, 0xFF, 0xFF})},
      {1, -8388608, bytes({0xFF, 0xFF, 0xFF})},
      {1, nan, bytes({0xFF, 0xFF, 0xFF})},
      {2, 0, bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {2, 1, bytes({0x00, 0x00, 0x00, 0x80})},
      {2, -2147483647.5, bytes({0x00, 0x00, 0x00, 0x00})},
      {2, 2147483647.4, bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {2, 2147483647.5, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {2, -2147483648.0, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {2, 1e300, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {3, 1, bytes({0x00, 0x00, 0x80, 0x3F})},
      {3, -0.0, bytes({0x00, 0x00, 0x00, 0x00})},  // -0.0 + 0.0 is +0.0
      {3, 1e38, bytes({0x99, 0x76, 0x96, 0x7E})},
      {3, 1.2e38, bytes({0x99, 0x76, 0x16, 0x7F})},
      {3, -1e39, bytes({0x00, 0x00, 0x80, 0xFF})},   // beyond the float range: -infinity
      {3, -3.5e38, bytes({0x00, 0x00, 0x80, 0xFF})},
      {3, -1e300, bytes({0x00, 0x00, 0x80, 0xFF})},
      {3, -3e38, bytes({0xE6, 0xB1, 0x61, 0xFF})},   // no lower bound
      // Rounded to nearest at the edge of the float range: within half a last place below
      // -FLT_MAX is -FLT_MAX, from half a place on (the tie included) -infinity.
      {3, -0x1.fffffefffffffp127, bytes({0xFF, 0xFF, 0x7F, 0xFF})},
      {3, -0x1.ffffffp127, bytes({0x00, 0x00, 0x80, 0xFF})},
      {3, 1e39, bytes({0x99, 0x76, 0x16, 0x7F})},    // +infinity is undefined
      {3, undef, bytes({0x99, 0x76, 0x16, 0x7F})},
      {3, nan, bytes({0x99, 0x76, 0x16, 0x7F})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.code, c.v), c.bytes) << "code " << c.code << " value " << c.v;
  }
}

TEST(Encoding, ScaleSensitivityAndBase) {
  // (12 - 10) / (2 * 0.5) + 32767.5 = 32769.5 -> 32769
  EXPECT_EQ(encode(0, 12, 2, 0.5, 10), bytes({0x01, 0x80}));
  // (9 - 1) / (2 * 2) = 2
  EXPECT_EQ(encode(3, 9, 2, 2, 1), bytes({0x00, 0x00, 0x00, 0x40}));
  // k = 0: the quotient is infinite or NaN, stored as undefined
  EXPECT_EQ(encode(0, 1, 0, 1, 0), bytes({0xFF, 0xFF}));
  EXPECT_EQ(encode(0, 0, 0, 1, 0), bytes({0xFF, 0xFF}));
}

TEST(Encoding, ConversionWordsDirectly) {
  chan u2("S", 1, 0, 0, 2), f4("S", 2, 3, 0, 2);
  EXPECT_EQ(u2.undef<std::uint32_t>(), 65535u);
  EXPECT_EQ(u2.getValid<std::uint32_t>(-0.0), 0u);
  EXPECT_EQ(u2.getValid<std::uint32_t>(65534.99), 65534u);
  EXPECT_EQ(u2.getValid<std::uint32_t>(65535), 65535u);
  EXPECT_EQ(f4.undef<float>(), UNDEF::Undef);
  EXPECT_EQ(f4.getValid<float>(std::numeric_limits<double>::infinity()), UNDEF::Undef);
  EXPECT_EQ(f4.getValid<float>(-std::numeric_limits<double>::infinity()),
            -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(UNDEF::isValid(1.5e38));
  EXPECT_FALSE(UNDEF::isValid(1.5000000027488779e38));
  EXPECT_FALSE(UNDEF::isValid(nan));
}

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

// A channel of a header section, as the header reader makes it.
std::unique_ptr<chan> fromSection(const std::string& dir, const std::string& section, int mode) {
  std::istringstream is(section + "[");
  return std::make_unique<chan>(is, dir, mode);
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

TEST(OpenModes, UpdateCreatesAMissingFileAndFillsTheWindowWithUndefinedWords) {
  TempDir d;
  auto c = fromSection(d.path() + "/", "offset{0} length{3} channel{1} code{u2} file{X.1}", 1);
  ASSERT_EQ(c->Status(), -8);
  const double v = 1;
  EXPECT_EQ(c->rewrite(1, &v, 3), 0);
  EXPECT_EQ(c->Mode(), 2);
  c.reset();
  EXPECT_EQ(readFile(d / "X.1"), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80}));
}

TEST(OpenModes, AFileCutShortIsCompletedWithTheUndefinedPattern) {
  TempDir d;
  writeFile(d / "X.1", bytes({0x00, 0x00, 0x80, 0x3F, 0xAA}));
  auto c = fromSection(d.path() + "/", "length{3} channel{1} code{f4} file{X.1}", 1);
  EXPECT_EQ(c->open(), 0);
  EXPECT_EQ(c->Mode(), 1);
  EXPECT_EQ(c->open(), 10);
  c.reset();
  EXPECT_EQ(readFile(d / "X.1"), bytes({0x00, 0x00, 0x80, 0x3F, 0xAA, 0x76, 0x16, 0x7F, 0x99,
                                        0x76, 0x16, 0x7F}));
}

TEST(OpenModes, UpdateKeepsContentsAndLongerFilesStayLonger) {
  TempDir d;
  writeFile(d / "X.1", bytes({1, 2, 3, 4, 5, 6}));
  auto c = fromSection(d.path() + "/", "length{2} channel{1} code{u2} file{X.1}", 1);
  const double v = 0;
  EXPECT_EQ(c->rewrite(1, &v, 0), 0);
  c.reset();
  EXPECT_EQ(readFile(d / "X.1"), bytes({0xFF, 0x7F, 3, 4, 5, 6}));
}

TEST(OpenModes, ReadModeRefusesWritesAndErrase) {
  TempDir d;
  writeFile(d / "X.1", bytes({1, 2}));
  auto c = fromSection(d.path() + "/", "length{1} channel{1} code{u2} file{X.1}", 0);
  const double v = 0;
  EXPECT_EQ(c->rewrite(1, &v, 0), 14);
  EXPECT_EQ(c->rewrite(1, &v, 0), 14);
  EXPECT_EQ(c->errase(0), 25);
  c.reset();
  EXPECT_EQ(readFile(d / "X.1"), bytes({1, 2}));
}

TEST(OpenModes, FailuresAndTheTextCode) {
  TempDir d;
  const double v = 0;
  {
    chan c(d / "missing/S", 1, 0, 0, 1);  // update falls back to create, which fails too
    EXPECT_EQ(c.rewrite(1, &v, 0), 9);
    EXPECT_EQ(c.write(1, &v), 9);
    EXPECT_EQ(c.Mode(), 2);
  }
  {
    chan c(d / "T", 2, 4, 0, 2);  // "txt": the file is created, nothing is written
    EXPECT_EQ(c.write(1, &v), 11);
    EXPECT_EQ(c.Length(), 0);
  }
  EXPECT_EQ(readFile(d / "T.2"), "");
  EXPECT_TRUE(exists(d / "T.2"));
  {
    chan c(d / "N", 3, -1, 0, 2);  // no code
    EXPECT_EQ(c.rewrite(1, &v, 0), 11);
    EXPECT_EQ(c.Length(), 1) << "rewrite moves the cursor whatever the status";
  }
}

TEST(OpenModes, ErraseRestartsAFailedChannelEmpty) {
  TempDir d;
  const double v[2] = {0, 1};
  chan c(d / "S", 1, 0, 0, 2);
  EXPECT_EQ(c.write(2, v), 0);
  EXPECT_EQ(c.open(), 10);
  EXPECT_EQ(c.errase(7), 0);
  EXPECT_EQ(c.Length(), 7);
  EXPECT_EQ(c.rewrite(1, v + 1, 8), 0);
  EXPECT_EQ(c.sync(), 0);
  EXPECT_EQ(readFile(d / "S.1"), bytes({0xFF, 0xFF, 0x00, 0x80}));
}

TEST(Limits, PositionsBeyondTheByteRangeOrIntRangeFail) {
  TempDir d;
  const double v[3] = {0, 0, 0};
  {  // the gap would end past byte 2147483647
    chan c(d / "A", 1, 2, 600000000, 2);
    EXPECT_EQ(c.rewrite(1, v, 600000000 + 536870912), 14);
  }
  EXPECT_EQ(readFile(d / "A.1"), "");
  {  // a gap of 2^30 u2 samples after the first one would end past the byte range
    chan c(d / "B", 1, 0, 1073741822, 2);
    EXPECT_EQ(c.rewrite(1, v, 1073741822), 0);
    EXPECT_EQ(c.rewrite(1, v, INT_MAX), 14);
  }
  {  // the cursor would pass INT_MAX
    chan c(d / "C", 1, 3, INT_MAX - 1, 2);
    EXPECT_EQ(c.rewrite(3, v, INT_MAX - 1), 14);
    EXPECT_EQ(c.Length(), INT_MAX - 1);
  }
  {
    chan c(d / "D", 1, 3, INT_MAX - 1, 2);
    EXPECT_EQ(c.write(1, v), 0);
    EXPECT_EQ(c.write(1, v), 14);
    EXPECT_EQ(c.Length(), INT_MAX);
  }
  {  // far before the window: the skip count is worked out without overflow
    chan c(d / "E", 1, 0, INT_MAX, 2);
    EXPECT_EQ(c.rewrite(3, v, INT_MIN), -8);
  }
}

TEST(ReadPath, DecodesStoredWordsAndGivesUndefOutsideTheWindow) {
  TempDir d;
  writeFile(d / "X.1", bytes({0xFF, 0x7F, 0x01, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x07}));
  writeFile(d / "X.2", bytes({0x00, 0x00, 0x80, 0x3F, 0x99, 0x76, 0x16, 0x7F, 0x00, 0x00,
                              0x80, 0xFF}));
  auto u2 = fromSection(d.path() + "/",
                        "offset{2} length{6} channel{1} code{u2} scale{2} sensitivity{0.5} "
                        "base{10} file{X.1}",
                        0);
  double got[9];
  EXPECT_EQ(u2->read(9, got, 0), 0);
  // window 2..7; the file ends inside the fifth sample
  const double expect[9] = {undef, undef, 10, 12, undef, 10 - 32767, undef, undef, undef};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], expect[i]) << i;
  std::uint32_t words[3];
  EXPECT_EQ(u2->readw(3, words, 3), 0);
  EXPECT_EQ(words[0], 0x8001u);
  EXPECT_EQ(words[1], 0xFFFFu);
  EXPECT_EQ(words[2], 0u);

  auto f4 = fromSection(d.path() + "/", "length{3} channel{2} code{f4} scale{2} base{1} file{X.2}",
                        0);
  EXPECT_EQ(f4->read(4, got, -1), 0);
  EXPECT_EQ(got[0], undef);
  EXPECT_EQ(got[1], 3);
  EXPECT_EQ(got[2], undef);
  EXPECT_EQ(got[3], -std::numeric_limits<double>::infinity());
  EXPECT_EQ(f4->Mode(), 0);
}

// The little-endian bytes of a float, for "f4" fixtures.
std::string floatBytes(float f) {
  unsigned char b[4];
  std::memcpy(b, &f, 4);
  return bytes({b[0], b[1], b[2], b[3]});
}

// Every code's undefined word and the words next to it, the zero word and the word of base,
// decoded with factors that are not 1 (scale 2, sensitivity 3, base 1). "f4": the stored
// undefined value, the undefined threshold and the float just below it, infinities and NaN.
TEST(ReadPath, EveryCodeDecodesItsWordsAndUndefinedWordsExactly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* code;
    std::string file;
    std::vector<double> expect;
  };
  const float below = std::nextafter(UNDEF::tUndef, 0.0f);
  const Case cases[] = {
      {"u2", bytes({0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0xFE, 0xFF, 0xFF, 0xFF}),
       {-196601, 1, 7, 196603, undef}},
      {"u3", bytes({0x00, 0x00, 0x00, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {-50331641, 1, 50331643, undef}},
      {"u4", bytes({0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0xFF,
                    0xFF, 0xFF, 0xFF, 0xFF}),
       {-12884901881.0, 1, 12884901883.0, undef}},
      {"f4",
       floatBytes(1.0f) + bytes({0x99, 0x76, 0x16, 0x7F}) + floatBytes(UNDEF::tUndef) +
           floatBytes(below) + floatBytes(UNDEF::maxValid) + bytes({0x00, 0x00, 0x80, 0x7F}) +
           bytes({0x00, 0x00, 0xC0, 0x7F}) + bytes({0x00, 0x00, 0x80, 0xFF}) + floatBytes(-0.0f),
       {7, undef, undef, static_cast<double>(below) * 6 + 1,
        static_cast<double>(UNDEF::maxValid) * 6 + 1, undef, undef, -inf, 1}},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d / "X.1", c.file);
    const int n = static_cast<int>(c.expect.size());
    auto ch = fromSection(d.path() + "/",
                          "length{" + std::to_string(n) + "} channel{1} code{" + c.code +
                              "} scale{2} sensitivity{3} base{1} file{X.1}",
                          0);
    std::vector<double> got(c.expect.size(), 0.5);
    EXPECT_EQ(ch->read(n, got.data(), 0), 0) << c.code;
    EXPECT_EQ(got, c.expect) << c.code;
  }
}

TEST(ReadPath, FailuresGiveUndefAndTheStatus) {
  TempDir d;
  double got[2] = {1, 1};
  auto missing = fromSection(d.path() + "/", "length{2} channel{1} code{u2} file{none}", 0);
  EXPECT_EQ(missing->read(2, got, 0), 9);
  EXPECT_EQ(got[0], undef);
  EXPECT_EQ(got[1], undef);
  auto txt = fromSection(d.path() + "/", "length{2} channel{1} code{txt} file{none}", 0);
  got[0] = 1;
  EXPECT_EQ(txt->read(1, got, 0), 11);
  EXPECT_EQ(got[0], undef);
}

TEST(ReadPath, SeesWhatIsStillBuffered) {
  TempDir d;
  chan c(d / "S", 1, 3, 0, 2);
  const double v[2] = {0.5, 2};
  EXPECT_EQ(c.write(2, v), 0);
  double got[2];
  EXPECT_EQ(c.read(2, got, 0), 0);
  EXPECT_EQ(got[0], 0.5);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(c.write(1, v), 0);
  EXPECT_EQ(c.Length(), 3);
}

// A read with a value of its own for undefined samples gives it exactly where read gives
// UNDEF::Undef, and the same values elsewhere: the fixtures above, and long files of every
// code across several blocks, cut short inside the window, read from before the window to
// past its end.
TEST(ReadPath, ReadWithItsOwnUndefinedValueDecodesAsRead) {
  TempDir d;
  writeFile(d / "X.1", bytes({0xFF, 0x7F, 0x01, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x07}));
  writeFile(d / "X.2", bytes({0x00, 0x00, 0x80, 0x3F, 0x99, 0x76, 0x16, 0x7F, 0x00, 0x00,
                              0x80, 0xFF}));
  struct Case {
    std::string section;
    int n, index;
  };
  std::vector<Case> cases = {
      {"offset{2} length{6} channel{1} code{u2} scale{2} sensitivity{0.5} base{10} file{X.1}", 9, 0},
      {"length{3} channel{2} code{f4} scale{2} base{1} file{X.2}", 4, -1},
      {"length{3} channel{2} code{f4} file{X.2}", 5, 0},
  };
  const int n = 50000;  // three blocks and a bit
  for (int code = 0; code < 4; ++code) {
    const std::string file = "L" + std::to_string(code);
    {
      chan c(d / file, 1, code, 0, 2);
      c.setScale(0.01);
      c.setBase(code == 3 ? 0 : -5);
      std::vector<double> v(n);
      for (int i = 0; i < n; ++i) v[i] = i % 11 == 0 ? nan : (i % 2000) * 0.01 - 5;
      ASSERT_EQ(c.write(n, v.data()), 0);
    }
    // The header promises more samples than the file holds.
    cases.push_back({"offset{7} length{" + std::to_string(n + 100) + "} channel{1} code{" +
                         chan::cod[code] + "} scale{0.01} base{" + (code == 3 ? "0" : "-5") +
                         "} file{" + file + ".1}",
                     n + 300, 3});
  }
  for (const Case& c : cases) {
    auto one = fromSection(d.path() + "/", c.section, 0);
    auto two = fromSection(d.path() + "/", c.section, 0);
    std::vector<double> expect(c.n), got(c.n, 1.0);
    ASSERT_EQ(one->read(c.n, expect.data(), c.index), 0) << c.section;
    ASSERT_EQ(two->read(c.n, got.data(), c.index, nan), 0) << c.section;
    for (int i = 0; i < c.n; ++i) {
      if (expect[i] == undef) {
        EXPECT_TRUE(std::isnan(got[i])) << c.section << " at " << i;
      } else {
        EXPECT_EQ(got[i], expect[i]) << c.section << " at " << i;
      }
    }
  }

  double got[2] = {1, 1};
  auto missing = fromSection(d.path() + "/", "length{2} channel{1} code{u2} file{none}", 0);
  EXPECT_EQ(missing->read(2, got, 0, -7.0), 9);
  EXPECT_EQ(got[0], -7.0);
  EXPECT_EQ(got[1], -7.0);
  auto txt = fromSection(d.path() + "/", "length{2} channel{1} code{txt} file{none}", 0);
  EXPECT_EQ(txt->read(1, got, 0, -7.0), 11);
}

TEST(Constructors, CopyTakesTheDescriptionNotTheSamples) {
  chan src("/a/S", 3, 1, 40, 2);
  src.setName("U1");
  src.setUnit("V");
  src.setScale(2);
  src.setSensitivity(3);
  src.setBase(4);
  src.setComment("c");
  src.setRotation(5);
  src.setDelay(DT::time(7L));
  const chan a("/b/T", src, 1, -1), b("/b/T", src, 2, 9);
  EXPECT_EQ(a.Channel(), 3);
  EXPECT_EQ(a.Path(), "/b/T.3");
  EXPECT_EQ(b.Channel(), 9);
  EXPECT_EQ(b.Path(), "/b/T.9");
  EXPECT_EQ(a.Code(), 1);
  EXPECT_EQ(a.Offset(), 0);
  EXPECT_EQ(a.Samples(), 0);
  EXPECT_EQ(a.Mode(), 1);
  EXPECT_EQ(a.Status(), -8);
  EXPECT_EQ(a.Name(), "U1");
  EXPECT_EQ(a.Unit(), "V");
  EXPECT_EQ(a.Scale(), 2);
  EXPECT_EQ(a.Sensitivity(), 3);
  EXPECT_EQ(a.Base(), 4);
  EXPECT_EQ(a.Comment(), "c");
  EXPECT_EQ(a.Rotation(), 5);
  EXPECT_EQ(static_cast<long>(a.Delay()), 7L);
}

}  // namespace

// Header values at the edges of the int range (offsets, lengths, a huge interval) and writes
// and reads at the edge indices: every operation ends in a status, never in undefined
// behaviour (the sanitizer build runs this too), and no data file grows past 2^31 bytes.
TEST(Edges, HeaderArithmeticAtTheIntLimitsIsChecked) {
  const long long offsets[] = {INT_MIN, -1, 0, INT_MAX};
  // (A window of INT_MAX samples would be filled, 4 GiB of writes: the cursor tests above
  // cover the long windows.)
  const long long lengths[] = {INT_MIN, -1, 0, 1};
  const int indices[] = {INT_MIN, -1, 0, INT_MAX - 1, INT_MAX};
  for (const char* sampling : {"1s", "100000000d"}) {
    for (long long offset : offsets) {
      for (long long length : lengths) {
        TempDir d;
        writeFile(d / "e.ddf", std::string("#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{") +
                                   sampling + "} file{e}\n[channel] channel{1} code{u2} offset{" +
                                   std::to_string(offset) + "} length{" + std::to_string(length) +
                                   "} file{e.1}\n[]\n");
        const std::string what = std::string(sampling) + " offset " + std::to_string(offset) +
                                 " length " + std::to_string(length);
        {
          ddf set;
          // Past the last date only where a slot after the first has no date.
          const long long end = std::clamp<long long>(offset + length, INT_MIN, INT_MAX);
          if (std::string(sampling) != "1s" && end > 1) {
            EXPECT_FALSE(set.open(d / "e")) << what;
            EXPECT_EQ(set.Status(), ddf_status::pastLastDate) << what;
            continue;
          }
          ASSERT_TRUE(set.open(d / "e")) << what;
          (void)set.EDate();
          (void)set.LastSlot();
          const double v[2] = {1.0, 2.0};
          for (int index : indices) {
            const int s = set.rewrite(1, 2, v, index);
            EXPECT_TRUE(s == 0 || s == ddf_status::leftOut || s == ddf_status::notOpened ||
                        s == ddf_status::writeFailed)
                << what << " index " << index << " status " << s;
            if (s > 0) break;
          }
          if (set.Status() <= 0) (void)set.write(1, 2, v);
          double out[2];
          for (int index : indices) (void)set.Chan(0)->read(2, out, index);
          set.clear_chans();
        }
        struct stat st;
        if (::stat((d / "e.1").c_str(), &st) == 0) {
          EXPECT_LE(st.st_size, 2147483647LL) << what;
        }
      }
    }
  }
}
