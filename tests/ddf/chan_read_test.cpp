// A channel's read path: stored words decoded exactly, undefined outside the window, the
// failures, what is still buffered, and a value of the caller's own for undefined samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "chan_fixture.h"
#include "ddf/ddf.h"
#include "fixture.h"

namespace {

using chantest::nan;
using chantest::undef;
using chantest::fromSection;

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

}  // namespace
