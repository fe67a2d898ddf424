// Span text in both directions, clock text and the span stream operators.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "braced.h"
#include "dt/dts.h"

namespace {

TEST(SpanText, WrittenAndReadBack) {
  // Units that are zero are left out, and a fraction below one second has no leading 0, as in "1m
  // .5s". The magnitude of LONG_MIN does not fit a long, yet its text has to end in 8 where that
  // of LONG_MAX ends in 7.
  const struct { long us; const char* text; } cases[] = {
      {0, "0s"},
      {1000000, "1s"},
      {1500000, "1.5s"},
      {250000, ".25s"},
      {1, ".000001s"},
      {59999999, "59.999999s"},
      {60500000, "1m .5s"},
      {90000000, "1m 30s"},
      {3600000000, "1h"},
      {86400000000, "1d"},
      {90061000000, "1d 1h 1m 1s"},
      {123456789012, "1d 10h 17m 36.789012s"},
      {86400000001, "1d .000001s"},
      {-90000000, "-  1m 30s"},
      {-500000, "-  .5s"},
      {LONG_MAX, "106751991d 4h 54.775807s"},
      {LONG_MIN, "-  106751991d 4h 54.775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DT::time(c.us).get(), c.text) << c.us;
    // 77 is a value no row expects, so a set that fails without storing 0 would show.
    DT::time t(77);
    EXPECT_EQ(t.set(c.text), c.us >= 0) << c.text;  // negative text is rejected and leaves 0
    EXPECT_EQ(static_cast<long>(t), c.us >= 0 ? c.us : 0) << c.text;
  }
}

TEST(SpanText, ReadAccepted) {
  // The parts are added up, in any order and with repeats: "1 2" is 3 seconds and "1m 1m" two
  // minutes. A number without a letter counts as seconds, so "1h30" is an hour and 30 seconds.
  // Decimals past the sixth round half up.
  const struct { const char* text; long us; } cases[] = {
      {"1", 1000000},           {"1.5", 1500000},          {".5s", 500000},
      {"1.", 1000000},          {"1 2", 3000000},          {"1h30", 3600000000 + 30000000},
      {"5 m", 300000000},       {"1m 1m", 120000000},      {"1m .5s", 60500000},
      {"2d 3.5s", 172803500000}, {"1d1h", 90000000000},     {"  3m  ", 180000000},
      {"1  s", 1000000},        {"0s", 0},                 {"0", 0},
      {"0.0000005", 1},         {"0.0000004", 0},          {"0.9999995", 1000000},
      {"1.12345678s", 1123457}, {"1s 1m 1h 1d", 90061000000}, {"007s", 7000000},
      {"2147483647h", 2147483647L * 3600000000},
      {"106751991d 4h 54.775807s", LONG_MAX},
  };
  for (const auto& c : cases) {
    DT::time t;
    EXPECT_TRUE(t.set(c.text)) << c.text;
    EXPECT_EQ(static_cast<long>(t), c.us) << c.text;
    EXPECT_EQ(static_cast<long>(DT::time(std::string(c.text))), c.us) << c.text;
  }
}

TEST(SpanText, ReadRejected) {
  // A fraction is allowed for seconds only, letters are lower case, and a tab is no blank.
  // Overflow is caught in the sum as well: 2000000000h is 7.2e18 microseconds and fits, but twice
  // that does not.
  const char* cases[] = {
      ".", "s", "", "   ", "1.m", "1.5m", "1.5h", "-5s", "1x", "1S", "1M", "1\ts", "1s\t", "1s x", "1 .",
      "1ss", "1 m s", "\xb5s", "1\xa0s",
      // An integer part past INT_MAX, and totals past the 64-bit range.
      "2147483648s", "99999999999999999999", "2147483648.5", "106751991d 4h 54.775808s",
      "2000000000h 2000000000h", "1s 2147483647d 2147483647d",
  };
  for (const char* text : cases) {
    DT::time t(77);
    EXPECT_FALSE(t.set(text)) << text;
    EXPECT_EQ(static_cast<long>(t), 0L) << text;
    EXPECT_EQ(static_cast<long>(DT::time(std::string(text))), 0L) << text;
  }
  DT::time t(77);
  EXPECT_FALSE(t.set(std::string("1s\0", 3)));  // an embedded NUL is no unit letter
  EXPECT_EQ(static_cast<long>(t), 0L);
}

TEST(SpanText, ClockText) {
  const long dhms = 90061000000;  // 1d 1h 1m 1s
  // Rounding adds half a unit of the last decimal to the whole span before it is split: 59999600 +
  // 500 = 60000100 turns into minute 1, second 0. Numbers are not padded, apart from the decimals.
  // For LONG_MIN the magnitude is rounded, so 54.775808 + .5 prints 55.
  const struct { long us; int n; const char* text; } cases[] = {
      {dhms + 500000, 3, "1 1:1:1.500"},
      {0, 0, "0 0:0:0"},
      {59999600, 3, "0 0:1:0.000"},
      {90000000, -1, "0 0:1:30"},
      {1499999, 0, "0 0:0:1"},
      {1500000, 0, "0 0:0:2"},
      {1999995, 5, "0 0:0:2.00000"},  // 5 decimals add 5 microseconds
      {1999995, 6, "0 0:0:1.999995"}, // 6 and more add nothing
      {1999995, 9, "0 0:0:1.999995"},
      {1234567, 1, "0 0:0:1.2"},
      {1234567, 2, "0 0:0:1.23"},
      {1234567, 4, "0 0:0:1.2346"},
      {-90000000, -1, "-0 0:1:30"},   // a negative span: '-' and the text of its magnitude
      {-1500000, 0, "-0 0:0:2"},
      {LONG_MAX, 6, "106751991 4:0:54.775807"},
      {LONG_MIN, 0, "-106751991 4:0:55"},
      {2147483648L * 60000000, 0, "1491308 2:8:0"},  // minute count past 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(DT::time(c.us).rgetstr(c.n), c.text) << c.us << " n=" << c.n;
}

TEST(SpanStream, BraceAndEndOfInput) {
  // Same contract as for dates: the brace is required and stays unread, and a failure gives badbit
  // alone. The failed value is 0 here, which is also a valid span, so only the stream state tells
  // the two apart.
  const struct { const char* in; bool good; long us; const char* rest; } cases[] = {
      {"1s}", true, 1000000, "}"},
      {" 1m 30s }}", true, 90000000, "}}"},
      {"1s", false, 0, ""},
      {"", false, 0, ""},
      {"1x}", false, 0, "}"},
      {"1\ns}", false, 0, "}"},  // line ends are collected, and are no blank
  };
  for (const auto& c : cases) {
    DT::time t(77);
    const Extracted e = extract(c.in, t);
    EXPECT_EQ(static_cast<long>(t), c.us) << c.in;
    EXPECT_EQ(e.state, c.good ? std::ios::goodbit : std::ios::badbit) << c.in;
    EXPECT_EQ(e.rest, c.rest) << c.in;
  }
  std::ostringstream os;
  // The first two show that a negative span is written with its sign and a default span is zero.
  os << DT::time(-500000) << '|' << DT::time() << '|' << DT::time("1s");
  EXPECT_EQ(os.str(), "-  .5s|0s|1s");
}

}  // namespace
