// Channel data files: sample encoding, open modes and the window fill on opening, copies of a
// channel, and the limits of the byte positions.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "chan_fixture.h"
#include "ddf/ddf.h"
#include "fixture.h"

namespace {

using chantest::nan;
using chantest::undef;
using chantest::fromSection;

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
