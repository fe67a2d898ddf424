/*
 * Checks the way from calendar fields with a floating-point fraction of a second to DT dates and
 * back to text. The fraction is first tested alone as rounded microseconds, then as part of whole
 * stamps, where out-of-range days and times fold but months do not. A converter that lives across
 * many stamps is compared with the one-shot function on the same input. Random instants are then
 * written as text and read back, by a strict reader that refuses folding and by a wider one that
 * also takes other date texts. Expected values mostly come from civilMicros, in microseconds since
 * 01.03.0000.
 */
#include "dt/stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "support/civil.h"

namespace {

TEST(Microseconds, RoundingAndLimits) {
  struct Case {
    double fraction;
    bool ok;
    int us;
  };
  // The result is fraction * 1000000 + 0.5 cut toward zero, and it has to fit an int. 2147.483647
  // gives 2147483647.5 and just fits. On the negative side -2147.483649 gives -2147483648.5, which
  // is cut to INT_MIN, while -2147.48365 ends one below it and fails.
  const Case cases[] = {
      {0.0, true, 0},           {0.0000004, true, 0},      {0.0000005, true, 1},
      {0.25, true, 250000},     {0.9999994, true, 999999}, {0.9999996, true, 1000000},
      {0.9999999999, true, 1000000},
      {-0.5, true, -499999},    // truncation toward zero after adding one half
      {2147.483647, true, 2147483647},
      {2147.483648, false, 0},   {-2147.483649, true, -2147483648},
      {-2147.48365, false, 0},   {5e299, false, 0},         {-1e308, false, 0},
      {1.7976931348623157e308, false, 0},
  };
  for (const Case& c : cases) {
    int us = -7;
    EXPECT_EQ(DT::microseconds(c.fraction, us), c.ok) << c.fraction;
    // After a failure the value of us is left open; only the result false is required.
    if (c.ok) {
      EXPECT_EQ(us, c.us) << c.fraction;
    }
  }
}

TEST(StampDate, GoodDatesAndFolding) {
  struct Case {
    DT::Stamp stamp;
    long want;
  };
  // Each part may run over into the next: a fraction of 0.9999996 rounds to 1000000 microseconds
  // and moves 14:07:59 to 14:08:00. A fraction of -0.5 becomes -499999, so midnight turns into
  // 23:59:59.500001 of the day before. The last two rows are the ends of the range.
  const Case cases[] = {
      {{2025, 3, 5, 14, 7, 9, 0.25}, civilMicros(2025, 3, 5, 14, 7, 9, 250000)},
      {{2025, 2, 30, 0, 0, 0, 0.0}, civilMicros(2025, 3, 2, 0, 0, 0, 0)},
      {{2024, 12, 31, 24, 0, 0, 0.0}, civilMicros(2025, 1, 1, 0, 0, 0, 0)},
      {{2025, 3, 5, 14, 7, 59, 0.9999996}, civilMicros(2025, 3, 5, 14, 8, 0, 0)},
      {{2025, 3, 5, 0, 0, -1, 0.0}, civilMicros(2025, 3, 4, 23, 59, 59, 0)},
      {{2025, 3, 5, 0, 0, 0, -0.5}, civilMicros(2025, 3, 4, 23, 59, 59, 500001)},
      {{0, 3, 1, 0, 0, 0, 0.0}, 0},
      {{4083, 3, 24, 2, 7, 59, 0.999999}, 128849018879999999},
  };
  for (const Case& c : cases) {
    DT::date d;
    ASSERT_TRUE(DT::stampDate(c.stamp, d)) << c.want;
    EXPECT_EQ(d - DT::date(0L), DT::time(c.want)) << c.want;
  }
}

TEST(StampDate, NoGoodDate) {
  // Months outside 1..12 are refused, not folded. Rounding comes before the range test: -0.0000016
  // becomes -1 microsecond, just below the first instant, and 0.9999996 in the last good second
  // lands just past the last one.
  const DT::Stamp cases[] = {
      {2025, 13, 5, 14, 7, 9, 0.25},         {2025, 0, 5, 14, 7, 9, 0.25},
      {2025, -1, 5, 14, 7, 9, 0.25},         {0, 2, 29, 23, 59, 59, 0.999999},
      {0, 3, 1, 0, 0, 0, -0.0000016},        {4083, 3, 24, 2, 8, 0, 0.0},
      {4083, 3, 24, 2, 7, 59, 0.9999996},    {2147483647, 12, 31, 23, 59, 59, 0.0},
      {-2147483647 - 1, 1, 1, 0, 0, 0, 0.0}, {2025, 3, 2147483647, 2147483647, 0, 0, 0.0},
      {2025, 3, 5, 14, 7, 9, 5e299},
  };
  for (const DT::Stamp& s : cases) {
    DT::date d;
    EXPECT_FALSE(DT::stampDate(s, d)) << s.year << "-" << s.month << "-" << s.day;
  }
}

long valueOf(const DT::date& d) { return static_cast<long>(d - DT::date(0L)); }

// The kept day against stampDate: stamps of one day in a row, at the edges of the time
// fields' ranges and of the date range, then the same stamps in random order.
TEST(StampDates, SameAsStampDateStampForStamp) {
  const int days[][3] = {{2025, 3, 5},  {2025, 3, 6}, {2024, 2, 29}, {0, 3, 1},
                         {0, 2, 29},    {4083, 3, 24}, {4083, 3, 25}, {2025, 13, 1},
                         {2025, 2, 30}, {2025, 0, 0}};
  // Hour 2 with minutes 7 and 8 lies on both sides of the last good instant on 24.3.4083; the
  // other values are the ends of each field's range and one step outside.
  const int hours[] = {-1, 0, 2, 23, 24}, minutes[] = {-1, 0, 7, 8, 59, 60},
            seconds[] = {-1, 0, 59, 60};
  const double fractions[] = {0.0, 0.25, 0.9999994, 0.9999996, -0.0000016, -0.5, 5e299};
  std::vector<DT::Stamp> stamps;
  // The day is the outermost loop, so 5 * 6 * 4 * 7 = 840 stamps in a row share it and a kept day
  // is used again and again. The shuffled copy added below changes the day at almost each step
  // instead.
  for (const auto& d : days)
    for (int h : hours)
      for (int m : minutes)
        for (int s : seconds)
          for (double f : fractions) stamps.push_back({d[0], d[1], d[2], h, m, s, f});
  std::vector<DT::Stamp> shuffled = stamps;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(3));
  stamps.insert(stamps.end(), shuffled.begin(), shuffled.end());
  // One object serves the whole list, refused days included, so anything left over from an earlier
  // stamp would show as a difference.
  DT::StampDates kept;
  for (const DT::Stamp& s : stamps) {
    // Both start at 7, so the two also have to agree on what a refused stamp leaves in the date.
    DT::date want(7L), got(7L);
    const bool ok = DT::stampDate(s, want);
    ASSERT_EQ(kept.get(s, got), ok) << s.year << "-" << s.month << "-" << s.day << " " << s.hour
                                    << ":" << s.minute << ":" << s.second << " " << s.fraction;
    EXPECT_EQ(valueOf(got), valueOf(want)) << s.year << "-" << s.month << "-" << s.day << " "
                                           << s.hour << ":" << s.minute << ":" << s.second;
  }
}

// The strict reading takes exactly what the writer writes, and refuses what only folds into
// a date; readDate takes it and the library's date text alike.
TEST(StampText, WrittenStampsReadBackAndStrictRefusesFolding) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<long> instant(0, DT::last_date);
  DT::StampWriter w6(6), w3(3);
  for (int i = 0; i < 2000; ++i) {
    const long us = instant(rng);
    char buf[40];
    // put fills buf and returns the length. It runs as an argument, before the string constructor
    // reads buf, and the length replaces a closing NUL.
    const std::string text(buf, static_cast<std::size_t>(w6.put(buf, us)));
    DT::Fields f;
    ASSERT_TRUE(DT::readStamp(text, f)) << text;
    EXPECT_EQ(DT::date(f), DT::date(us)) << text;
    const DT::Fields back = DT::date(us).fields();
    EXPECT_EQ(civilMicros(back.year, back.month, back.day, back.hour, back.minute, back.second,
                          back.microsecond),
              us);
    DT::date d;
    ASSERT_TRUE(DT::readDate(std::string(buf, static_cast<std::size_t>(w3.put(buf, us))), d));
    // Three decimals are cut and not rounded, hence the instant less its last three digits.
    EXPECT_EQ(d, DT::date(us - us % 1000));
  }
  const char* refused[] = {"2025-02-29T00:00:00", "2025-03-05T24:00:00", "2025-03-05T14:60:00",
                           "2025-13-01T00:00:00", "2025-03-05 14:07:09", "2025-03-05T14:07:09x",
                           "25-03-05T14:07:09",  "2025-03-05T14:07:09.25 ", ""};
  for (const char* t : refused) {
    DT::Fields f;
    // A marker: a refused text must leave the fields as they were.
    f.year = 7;
    EXPECT_FALSE(DT::readStamp(t, f)) << t;
    EXPECT_EQ(f.year, 7) << t;
  }
  DT::date d;  // folding takes 29 February 2025 as 1 March
  ASSERT_TRUE(DT::stampDate({2025, 2, 29, 0, 0, 0, 0.0}, d));
  EXPECT_EQ(d.Value(), civilMicros(2025, 3, 1, 0, 0, 0, 0));
  struct Case {
    const char* text;
    long want;  // -1: refused
  };
  // A missing time means midnight and missing seconds mean 0. The last row is well-formed, but its
  // instant is one microsecond past the range, and that is refused as well.
  const Case dates[] = {
      {"2025-03-05T14:07:09.250", civilMicros(2025, 3, 5, 14, 7, 9, 250000)},
      {"2025-03-05T14:07:09", civilMicros(2025, 3, 5, 14, 7, 9, 0)},
      {"05.03.2025 14:07:09.250", civilMicros(2025, 3, 5, 14, 7, 9, 250000)},
      {"5 mar 2025 14:07:09", civilMicros(2025, 3, 5, 14, 7, 9, 0)},
      {"2025-06-10", civilMicros(2025, 6, 10, 0, 0, 0, 0)},
      {"2025-06-10T06:00", civilMicros(2025, 6, 10, 6, 0, 0, 0)},
      {"2025-06-10 06:00:30.5", civilMicros(2025, 6, 10, 6, 0, 30, 500000)},
      {"10.06.2025 06:00", civilMicros(2025, 6, 10, 6, 0, 0, 0)},
      {"10.06.2025", civilMicros(2025, 6, 10, 0, 0, 0, 0)},
      {"2025-02-29T00:00:00", -1},
      {"2025-02-29", -1},
      {"yesterday", -1},
      {"24.03.4083 02:08:00", -1},
  };
  for (const Case& c : dates) {
    // 7 has to survive each refusal, so readDate may store only a good date.
    DT::date got(7L);
    EXPECT_EQ(DT::readDate(c.text, got), c.want >= 0) << c.text;
    EXPECT_EQ(got.Value(), c.want >= 0 ? c.want : 7L) << c.text;
  }
}

// Month carry against <chrono>'s year/month arithmetic.
TEST(MonthStart, MonthsCarryIntoTheYearsAround) {
  using namespace std::chrono;
  // Years 0 and 4082 push the carry over both ends of the range: month 30 of 4082 is June 4084,
  // and month 0 of year 0 is December of the year before. Those months have to give
  // undefined_date.
  for (int y : {0, 1, 1999, 2024, 2025, 4082}) {
    for (int m = -30; m <= 30; ++m) {
      const year_month ym = year{y} / January + months{m - 1};
      const long want = civilMicros(static_cast<int>(ym.year()),
                                    static_cast<unsigned>(ym.month()), 1, 0, 0, 0, 0);
      EXPECT_EQ(DT::monthStart(m, y).Value(),
                want < 0 || want > DT::last_date ? DT::undefined_date : want)
          << m << " " << y;
    }
  }
}

TEST(Fields, AreTheFieldArray) {
  const DT::date d(civilMicros(2025, 3, 5, 14, 7, 9, 250000));
  int f[7];
  d.getnc(f);
  // fields and getnc have to give the same seven numbers in the same order, day first, so that
  // data() can stand in for the plain array.
  const DT::Fields g = d.fields();
  EXPECT_EQ(std::vector<int>(f, f + 7), std::vector<int>(g.data(), g.data() + 7));
  EXPECT_EQ(g.year, 2025);
  EXPECT_EQ(g.microsecond, 250000);
  EXPECT_EQ(DT::date(g), d);
  EXPECT_NE(DT::date(g) + 1, d);
}

}  // namespace
