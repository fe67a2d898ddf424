// Date text reader and writer, DT::date values, arithmetic and stream operators.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "braced.h"
#include "dt/dts.h"

namespace {

// Last good microsecond: 2^31 minutes after 01.03.0000, less one, so 2147483648 * 60000000 - 1.
// That is 1491308 days and 2:07:59.999999; 24.3.4083 2:8:0 is the first instant outside the range.
constexpr long kLast = 128849018879999999;  // 24.03.4083 02:07:59.999999

// Form 6 of a text, or "rejected" / "undefined" when the reader refuses it or the date is not good.
std::string read6(const std::string& text) {
  int f[7];
  // set alone returns false both for unreadable text and for a date outside the range, so setDate
  // is asked first to tell the two apart. The fields it fills are not used.
  if (!DT::setDate(f, text.c_str())) return "rejected";
  DT::date d;
  return d.set(text) ? d.getstr(6) : "undefined";
}

TEST(DateText, AcceptedShapes) {
  // Each row is read and written back in form 6, which checks parsing and folding at once. A short
  // year is taken literally (99 is year 99), 31.2.2001 folds to 3 March, and 23:59:59.9999995
  // rounds up to a full second that carries into the next day. The "undefined" rows are
  // well-formed text whose instant lies before 01.03.0000 or after kLast.
  const struct { const char* text; const char* form6; } cases[] = {
      {"1 jan 2000 0:0:0", "01.01.2000 00:00:00.000000"},
      {"01.01.2000 00:00:00.000000", "01.01.2000 00:00:00.000000"},
      {"15.07.2023 12:34:56.789", "15.07.2023 12:34:56.789000"},
      {"7 Mar 2010 5:06:07.5", "07.03.2010 05:06:07.500000"},
      {"1 JAN2000 0:0:0", "01.01.2000 00:00:00.000000"},
      {"1  jan 2000 0:0:0", "01.01.2000 00:00:00.000000"},
      {"1 jAn\t2000 0:0:0", "01.01.2000 00:00:00.000000"},
      {" \t\r\n1.1.2000 0:0:0 \t\r\n", "01.01.2000 00:00:00.000000"},
      {"1.1.2000\n\t0:0:0", "01.01.2000 00:00:00.000000"},
      {"1 dec 99 0:0:0", "01.12.0099 00:00:00.000000"},
      {"31.2.2001 0:0:0", "03.03.2001 00:00:00.000000"},
      {"1.1.2000 23:59:59.9999995", "02.01.2000 00:00:00.000000"},
      {"1.1.2000 23:59:59.", "01.01.2000 23:59:59.000000"},
      {"1.1.2000 0:0:0.12345649999", "01.01.2000 00:00:00.123456"},
      {"1.1.2000 0:0:0.1234565", "01.01.2000 00:00:00.123457"},
      {"1.3.0 0:0:0", "01.03.0000 00:00:00.000000"},
      {"1.1.0 0:0:0", "undefined"},
      {"29 feb 0 23:59:59.999999", "undefined"},
      {"24.3.4083 2:7:59.999999", "24.03.4083 02:07:59.999999"},
      {"24.3.4083 2:8:0", "undefined"},
      {"1.1.99999 0:0:0", "undefined"},
      {"1.1.2147483647 0:0:0", "undefined"},
      {"1 sep 2000 0:0:0", "01.09.2000 00:00:00.000000"},
      {"1 DEC 2000 0:0:0", "01.12.2000 00:00:00.000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(read6(c.text), c.form6) << c.text;
}

TEST(DateText, RejectedShapes) {
  // These must fail in setDate itself; "undefined" would not do. Text is held to field ranges
  // before any folding, so hour 24 and second 60 are refused here although FieldArrays folds them.
  // Blanks next to a point or colon and a tab after the day are refused too.
  const char* cases[] = {
      "", " ", "1\tjan 2000 0:0:0", "1 January 2000 0:0:0", "1.1.2000", "1.1.2000 0:0",
      "1.1.2000 0 :0:0", "1.1.2000 0: 0:0", "1.1.2000 0:0 :0", "1. 1.2000 0:0:0", "1 .1.2000 0:0:0",
      "1.1 .2000 0:0:0", "1-1-2000 0:0:0", "2000-01-01T00:00:00", "0.1.2000 0:0:0", "32.1.2000 0:0:0",
      "1.0.2000 0:0:0", "1.13.2000 0:0:0", "1.1.2000 24:0:0", "1.1.2000 23:60:0", "1.1.2000 23:59:60",
      "1.1.2000 0:0:0 x", "1.1.2000 0:0:0.5.", "1.1.2000 0:0:0,5", "1 ja 2000 0:0:0", "1 jan",
      "1 xyz 2000 0:0:0", "1.1.20000:0:0", "1.1. 0:0:0", "-1.1.2000 0:0:0", "1.1.-2000 0:0:0",
      "1 \xc3\xa9 2000 0:0:0", "1.1.2000\xa0""0:0:0", "1.1.2000 0:0:0\xa0",
      // Digit runs that do not fit an int.
      "2147483648.1.2000 0:0:0", "1.1.2147483648 0:0:0", "1.1.2000 0:0:99999999999",
      "1.1.2000 0:4294967296:0",
  };
  for (const char* text : cases) EXPECT_EQ(read6(text), "rejected") << text;
}

TEST(DateText, ReadNumbers) {
  // ird gives -1 when no digit stands at pos or the number exceeds INT_MAX. On success pos moves
  // past the digits; on -1 it stays where the number would begin, with skipped blanks already
  // consumed, so " 99999999999999999999" leaves 1. Leading zeros do not count as overflow.
  const struct { const char* text; bool skip; int value, pos; } ird[] = {
      {"123x", false, 123, 3}, {"  7", true, 7, 3}, {"  7", false, -1, 0}, {" \t\n\v\f\rx", true, -1, 6},
      {"x", true, -1, 0}, {"2147483647", false, INT_MAX, 10}, {"2147483648", false, -1, 0},
      {" 99999999999999999999", true, -1, 1}, {"000000000000000000042", false, 42, 21}};
  for (const auto& c : ird) {
    int pos = 0;
    EXPECT_EQ(DT::ird(pos, c.text, c.skip), c.value) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
  // frd starts on the point, returns microseconds rounded half up and consumes the whole digit
  // run, even digits too small to matter. The result can be 1000000 (.9999995), so a caller has to
  // be ready to carry a full second.
  const struct { const char* text; int value, pos; } frd[] = {
      {".5", 500000, 2}, {".1234565", 123457, 8}, {".12345649", 123456, 9}, {".9999995", 1000000, 8},
      {".", 0, 1}, {".x", 0, 1}, {".0000004", 0, 8}, {".0000005", 1, 8}, {".00000049999999999999", 0, 21}};
  for (const auto& c : frd) {
    int pos = 0;
    EXPECT_EQ(DT::frd(pos, c.text), c.value) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST(DateText, EveryFormAndRounding) {
  DT::date d;
  ASSERT_TRUE(d.set("15.07.2023 12:34:56.789012"));
  // getstr cuts after n decimals, while rgetstr first adds half a unit of the last one: for n = 1,
  // .789012 + .05 = .839012 prints .8; for n = 0, 56.789012 + .5 prints 57. With n = -1 nothing is
  // added, and 9 prints the same as 6.
  const struct { int n; const char* get; const char* rget; } forms[] = {
      {-1, "15.07.2023 12:34:56", "15.07.2023 12:34:56"},
      {0, "15.07.2023 12:34:56", "15.07.2023 12:34:57"},
      {1, "15.07.2023 12:34:56.7", "15.07.2023 12:34:56.8"},
      {2, "15.07.2023 12:34:56.78", "15.07.2023 12:34:56.79"},
      {3, "15.07.2023 12:34:56.789", "15.07.2023 12:34:56.789"},
      {4, "15.07.2023 12:34:56.7890", "15.07.2023 12:34:56.7890"},
      {5, "15.07.2023 12:34:56.78901", "15.07.2023 12:34:56.78901"},
      {6, "15.07.2023 12:34:56.789012", "15.07.2023 12:34:56.789012"},
      {9, "15.07.2023 12:34:56.789012", "15.07.2023 12:34:56.789012"},
  };
  for (const auto& c : forms) {
    EXPECT_EQ(d.getstr(c.n), c.get) << c.n;
    EXPECT_EQ(d.rgetstr(c.n), c.rget) << c.n;
    // The strings start filled to show that get and rget replace the content instead of appending
    // to it.
    std::string s = "old", r = "old";
    EXPECT_TRUE(d.get(s, c.n));
    EXPECT_TRUE(d.rget(r, c.n));
    EXPECT_EQ(s, c.get);
    EXPECT_EQ(r, c.rget);
  }
  // The carry of rounding runs into the year; 5 decimals add 5 microseconds, 6 add nothing.
  const struct { const char* text; int n; const char* rget; } carry[] = {
      {"31.12.1999 23:59:59.5", 0, "01.01.2000 00:00:00"},
      {"31.12.1999 23:59:59.999995", 5, "01.01.2000 00:00:00.00000"},
      {"31.12.1999 23:59:59.999995", 6, "31.12.1999 23:59:59.999995"},
      {"31.12.1999 23:59:59.499999", 0, "31.12.1999 23:59:59"},
      {"24.3.4083 2:7:59.9", 0, "24.03.4083 02:08:00"},
  };
  // Rounding moves the instant and not just the digits. The result is not held to the range: the
  // last row prints 02:08:00, a text that set would refuse.
  for (const auto& c : carry) {
    ASSERT_TRUE(d.set(c.text)) << c.text;
    EXPECT_EQ(d.rgetstr(c.n), c.rget) << c.text;
  }
}

TEST(DateText, FieldWidthsAndLongNumbers) {
  // Widths are minimums, and longer numbers print in full. A sign counts towards the width, so
  // year -2 becomes -002. getDate neither folds nor checks the fields: 1000000 microseconds print
  // as seven digits.
  const struct { int f[7]; int n; const char* text; } cases[] = {
      {{1, 3, 0, 0, 0, 0, 0}, 0, "01.03.0000 00:00:00"},
      {{24, 3, 4083, 2, 7, 59, 999999}, 6, "24.03.4083 02:07:59.999999"},
      {{123, 45, 67890, 100, 200, 300, 5}, 6, "123.45.67890 100:200:300.000005"},
      {{-5, 1, -2, 0, 0, 0, 0}, 0, "-5.01.-002 00:00:00"},
      {{1, 1, 2000, 0, 0, 0, 1000000}, 6, "01.01.2000 00:00:00.1000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(DT::getDate(c.f, c.n), c.text);
  const int extreme[7] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  EXPECT_EQ(DT::getDate(extreme, 6), "-2147483648.-2147483648.-2147483648 -2147483648:-2147483648:-2147483648.-2147483648");
}

TEST(DateText, EveryFormReadsBack) {
  // Both ends of the range and the first and last microsecond of 1 January 2000, which is day
  // 730425: 730425 * 86400000000 = 63108720000000000.
  for (long v : {0L, 1L, 63108720000000000L, 63108720000000000L + 86399999999L, 1234567890123456L, kLast}) {
    const DT::date d(v);
    DT::date back;
    ASSERT_TRUE(back.set(d.getstr(6)));
    EXPECT_EQ(back - d, 0L) << v;
    ASSERT_TRUE(back.set(d.getstr(3)));
    // Form 3 cuts the last three digits, so kLast comes back as 128849018879999000.
    EXPECT_EQ(static_cast<long>(back - DT::date(0L)), v / 1000 * 1000) << v;
  }
}

TEST(DateValue, FieldArrays) {
  // Value -1 marks a refused array. Only the month has a range of its own; for the other fields
  // the total decides. Minute -1 with second 60 adds up to 0 and is good, while microsecond -1
  // alone falls below 0.
  const struct { int f[7]; long value; } cases[] = {
      {{1, 3, 0, 0, 0, 0, 0}, 0},
      {{1, 1, 2000, 0, 0, 0, 0}, 63108720000000000},
      {{31, 12, 1999, 24, 0, 0, 0}, 63108720000000000},         // hour 24 is the next day
      {{31, 12, 1999, 23, 59, 60, 0}, 63108720000000000},       // second 60 the next minute
      {{31, 12, 1999, 23, 59, 59, 1000000}, 63108720000000000}, // microsecond 1000000 the next second
      {{0, 1, 2000, 0, 1440, 0, 0}, 63108720000000000},         // day 0 and minutes fold in
      {{24, 3, 4083, 2, 7, 59, 999999}, kLast},
      {{24, 3, 4083, 2, 8, 0, 0}, -1},
      {{29, 2, 0, 23, 59, 59, 999999}, -1},
      {{1, 3, 0, 0, 0, 0, -1}, -1},
      {{1, 3, 0, 0, -1, 60, 0}, 0},
      {{1, 0, 2000, 0, 0, 0, 0}, -1},  // month outside 1..12
      {{1, 13, 2000, 0, 0, 0, 0}, -1},
      {{1, INT_MIN, 2000, 0, 0, 0, 0}, -1},
      {{1, 1, INT_MAX, 0, 0, 0, 0}, -1},
      {{INT_MAX, 12, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, -1},
      {{INT_MIN, 1, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN}, -1},
      {{1, 1, 2000, 0, 0, INT_MAX, 0}, 63108720000000000 + 2147483647000000L},  // fields fold widely
  };
  for (const auto& c : cases) {
    // a starts as a good date, so a failing set passes only if it overwrites the old value with
    // -1. set, the constructor and setnc have to agree on each row.
    DT::date a(63108720000000000), b(c.f);
    EXPECT_EQ(a.set(c.f), c.value >= 0);
    EXPECT_EQ(a - DT::date(0L), c.value);
    EXPECT_EQ(b - DT::date(0L), c.value);
    a.setnc(c.f);
    EXPECT_EQ(a - DT::date(0L), c.value);
  }
}

TEST(DateValue, FieldsOfValues) {
  // In the second row 45296789012 is 12:34:56.789012, since 12 * 3600 + 34 * 60 + 56 = 45296
  // seconds.
  const struct { long value; int f[7]; } cases[] = {
      {0, {1, 3, 0, 0, 0, 0, 0}},
      {63108720000000000 + 45296789012, {1, 1, 2000, 12, 34, 56, 789012}},
      {kLast, {24, 3, 4083, 2, 7, 59, 999999}},
      {kLast + 1, {24, 3, 4083, 2, 8, 0, 0}},  // beyond the range: the fields of the instant
      {LONG_MAX, {10, 3, 292277, 4, 0, 54, 775807}},
      {-1, {29, 2, 0, 23, 59, 59, 999999}},     // getnc tests nothing: the instant before 01.03.0000
  };
  for (const auto& c : cases) {
    int f[7] = {};
    DT::date(c.value).getnc(f);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f[i], c.f[i]) << c.value << " field " << i;
  }
}

TEST(DateValue, UndefinedDate) {
  // A default date holds -1, and differences and comparisons use that value like any other.
  const DT::date u;
  EXPECT_FALSE(u.good());
  EXPECT_EQ(u - DT::date(0L), -1L);
  EXPECT_EQ(u.getstr(6), "");
  EXPECT_EQ(u.rgetstr(0), "");
  std::string s = "kept";
  EXPECT_FALSE(u.get(s, 6));
  EXPECT_FALSE(u.rget(s, 0));
  EXPECT_EQ(s, "kept");
  int f[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(u.get(f));
  for (int x : f) EXPECT_EQ(x, 9);
  std::ostringstream os;
  os << u;
  EXPECT_EQ(os.str(), "");
  EXPECT_TRUE(u <= DT::date(0L));
  EXPECT_FALSE(u >= DT::date(0L));
  // A failing set does change its object, unlike a failing get above: the good value 5 is lost.
  DT::date d(5);
  EXPECT_FALSE(d.set("nonsense"));
  EXPECT_FALSE(d.good());
  EXPECT_FALSE(d.set(std::string("1.1.2000 0:0:0\0junk", 19)));  // an embedded NUL ends no text
  EXPECT_FALSE(DT::date(-7).good());
}

TEST(DateValue, Arithmetic) {
  DT::date a, b;
  ASSERT_TRUE(a.set("28.2.2000 12:00:00"));
  ASSERT_TRUE(b.set("29.2.2000 12:00:00"));
  EXPECT_EQ(b - a, 86400000000L);
  EXPECT_EQ(a - b, -86400000000L);
  EXPECT_EQ(a - a, 0L);
  EXPECT_EQ((a + 86400000000L) - b, 0L);
  EXPECT_EQ((a + DT::time("1d")) - b, 0L);
  EXPECT_TRUE(a <= b && b >= a && a <= a && a >= a && !(b <= a));
  // Sums outside the representable range are undefined (value -1).
  const struct { long base, add, result; } sums[] = {
      {0, kLast, kLast},       {1, kLast, -1},         {0, -1, -1},        {5, -5, 0},
      {-1, 1, 0},              {kLast, LONG_MAX, -1},  {LONG_MAX, 1, -1},  {LONG_MIN, -1, -1},
      {LONG_MIN, LONG_MAX, -1}, {LONG_MAX, LONG_MIN, -1},
  };
  // The undefined value does not stick: -1 + 1 gives the good date 0. LONG_MAX + 1 and LONG_MIN -
  // 1 do not fit 64 bits and have to end as -1 too.
  for (const auto& s : sums) EXPECT_EQ(DT::date(s.base) + s.add - DT::date(0L), s.result) << s.base << "+" << s.add;
  // Differences past 64 bits saturate.
  EXPECT_EQ(DT::date(LONG_MAX) - DT::date(-1), LONG_MAX);
  EXPECT_EQ(DT::date(LONG_MIN) - DT::date(1), LONG_MIN);
  EXPECT_EQ(DT::date(LONG_MAX) - DT::date(LONG_MIN), LONG_MAX);
  // Rounding a value next to the 64-bit end does not wrap.
  EXPECT_EQ(DT::date(LONG_MAX).rgetstr(0), DT::date(LONG_MAX).getstr(0));
}

TEST(DateStream, BraceAndEndOfInput) {
  // The text runs up to '}', which stays unread for the caller, also when the text is refused. The
  // brace is required: a complete date that ends with the input gives badbit and -1.
  const struct { const char* in; bool good; long value; const char* rest; } cases[] = {
      {"1.1.2000 0:0:0}", true, 63108720000000000, "}"},
      {"\n 1 jan 2000 0:0:0 \n}x", true, 63108720000000000, "}x"},
      {"1.1.2000 0:0:0", false, -1, ""},
      {"", false, -1, ""},
      {"1.1.0 0:0:0}", false, -1, "}"},
      {"x}", false, -1, "}"},
      {"}", false, -1, "}"},
  };
  for (const auto& c : cases) {
    DT::date d(123);
    const Extracted e = extract(c.in, d);
    EXPECT_EQ(d - DT::date(0L), c.value) << c.in;
    // The whole state is compared, so badbit has to stand alone, without eofbit or failbit, even
    // when the input ran out.
    EXPECT_EQ(e.state, c.good ? std::ios::goodbit : std::ios::badbit) << c.in;
    EXPECT_EQ(e.rest, c.rest) << c.in;
  }
  std::ostringstream os;
  os << DT::date(63108720000000000 + 5);
  EXPECT_EQ(os.str(), "01.01.2000 00:00:00.000005");
  std::istringstream failed("1.1.2000 0:0:0}");
  // A stream that has already failed still sets d to undefined instead of leaving it at 0, and its
  // failbit gives way to badbit.
  failed.setstate(std::ios::failbit);
  DT::date d(0L);
  failed >> d;
  EXPECT_FALSE(d.good());
  EXPECT_EQ(failed.rdstate(), std::ios::badbit);
}

}  // namespace
