// Calendar functions against the C++20 <chrono> civil calendar.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "dt/dts.h"

namespace {

using namespace std::chrono;

// Day number 0 is 1 March of year 0.
const int epoch = sys_days{year{0} / March / 1}.time_since_epoch().count();

year_month_day civil(int dayNumber) { return year_month_day{sys_days{days{dayNumber + epoch}}}; }

// Checks dmyDate and both absDay overloads at day number n against <chrono>.
void expectDay(int n) {
  const year_month_day ymd = civil(n);
  int f[7] = {-7, -7, -7, 11, 22, 33, 44};
  DT::dmyDate(f, n);
  ASSERT_EQ(f[0], static_cast<int>(unsigned(ymd.day()))) << n;
  ASSERT_EQ(f[1], static_cast<int>(unsigned(ymd.month()))) << n;
  ASSERT_EQ(f[2], static_cast<int>(ymd.year())) << n;
  ASSERT_EQ(f[3] + f[4] + f[5] + f[6], 110) << "time fields untouched";
  ASSERT_EQ(DT::absDay(f[0], f[1], f[2]), n);
  ASSERT_EQ(DT::absDay(f), n);
}

TEST(Calendar, EveryRepresentableDayAgreesWithChrono) {
  for (int n = 0; n <= 1491308; ++n) expectDay(n);
}

TEST(Calendar, BeyondTheRangeAndBeforeYearZeroStillAgree) {
  // The formulas extend to the whole proleptic calendar that <chrono> covers (years +-32767).
  for (int n = -1; n >= -2 * 146097; --n) expectDay(n);
  for (int n = 1491309; n < 11900000; n += 997) expectDay(n);
  for (int n = -11900000; n < 0; n += 997) expectDay(n);
}

TEST(Calendar, Examples) {
  const struct { int n, d, m, y; } cases[] = {
      {0, 1, 3, 0}, {306, 1, 1, 1}, {730425, 1, 1, 2000}, {1491308, 24, 3, 4083}, {-60, 1, 1, 0}};
  for (const auto& c : cases) {
    int f[7] = {};
    DT::dmyDate(f, c.n);
    EXPECT_EQ(f[0], c.d);
    EXPECT_EQ(f[1], c.m);
    EXPECT_EQ(f[2], c.y);
    EXPECT_EQ(DT::absDay(c.d, c.m, c.y), c.n);
  }
  // The day number is linear in the day: 31 February 2001 is 3 March 2001, day 0 the 31 January.
  EXPECT_EQ(DT::absDay(31, 2, 2001), DT::absDay(3, 3, 2001));
  EXPECT_EQ(DT::absDay(0, 2, 2001), DT::absDay(31, 1, 2001));
}

TEST(Calendar, ExtremeArgumentsStayDefined) {
  // Round trip at the ends of the int range; results past an int saturate.
  for (int n : {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX}) {
    int f[7] = {};
    DT::dmyDate(f, n);
    EXPECT_EQ(DT::absDay(f[0], f[1], f[2]), n);
    EXPECT_EQ(DT::absDay(f), n);
  }
  EXPECT_EQ(DT::absDay(1, 1, INT_MAX), INT_MAX);
  EXPECT_EQ(DT::absDay(1, 1, INT_MIN), INT_MIN);
  const int ext[3] = {INT_MAX, INT_MAX, INT_MAX};
  EXPECT_EQ(DT::absDay(ext), INT_MAX);
  EXPECT_EQ(DT::absDay(INT_MIN, INT_MIN, INT_MIN), INT_MIN);
  EXPECT_EQ(DT::relDay(INT_MAX, 12, INT_MAX), INT_MAX);
  EXPECT_EQ(DT::lMonth(INT_MAX, INT_MAX), 31);  // month 2^31-1 is July
  EXPECT_EQ(DT::lMonth(INT_MIN, INT_MIN), 30);  // month -2^31 is April
  int d = 0, m = 0;
  DT::dmDate(INT_MAX, INT_MAX, d, m);
  DT::dmDate(INT_MIN, INT_MIN, d, m);
  EXPECT_TRUE(d >= 1 && d <= 31 && m >= 1 && m <= 12);
}

TEST(Calendar, DayOfYearAndMonthLengthAgreeWithChrono) {
  for (int y = -800; y <= 2800; ++y) {
    const int length = year{y}.is_leap() ? 366 : 365;
    const sys_days first{year{y} / January / 1};
    for (int i = 1; i <= length; ++i) {
      const year_month_day ymd{first + days{i - 1}};
      const int d = static_cast<int>(unsigned(ymd.day())), m = static_cast<int>(unsigned(ymd.month()));
      ASSERT_EQ(DT::relDay(d, m, y), i) << y;
      int dd = 0, mm = 0;
      DT::dmDate(i, y, dd, mm);
      ASSERT_EQ(dd, d);
      ASSERT_EQ(mm, m);
      // Outside 1..length the day of the year wraps within the same year.
      DT::dmDate(i - 3 * length, y, dd, mm);
      ASSERT_EQ(dd, d);
      ASSERT_EQ(mm, m);
      DT::dmDate(i + length, y, dd, mm);
      ASSERT_EQ(dd, d);
    }
    for (int m = -30; m <= 40; ++m) {
      const year_month ym = year{y} / January + months{m - 1};
      ASSERT_EQ(DT::lMonth(m, y), static_cast<int>(unsigned((ym / last).day()))) << m << " " << y;
    }
  }
}

TEST(Calendar, EdgeTable) {
  EXPECT_EQ(DT::relDay(31, 12, 2000), 366);
  EXPECT_EQ(DT::relDay(1, 3, 1900), 60);
  const struct { int n, y, d, m; } dm[] = {
      {60, 2000, 29, 2}, {60, 1900, 1, 3}, {0, 2001, 31, 12}, {367, 2000, 1, 1}, {-306, 2001, 28, 2}, {-400, 2001, 26, 11}};
  for (const auto& c : dm) {
    int d = 0, m = 0;
    DT::dmDate(c.n, c.y, d, m);
    EXPECT_EQ(d, c.d) << c.n << " " << c.y;
    EXPECT_EQ(m, c.m) << c.n << " " << c.y;
  }
  const struct { int m, y, len; } lm[] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2004, 29}, {13, 2000, 31},
                                          {14, 2001, 28}, {14, 2003, 29}, {0, 2000, 31}, {-10, 2001, 29}};
  for (const auto& c : lm) EXPECT_EQ(DT::lMonth(c.m, c.y), c.len) << c.m << " " << c.y;
}

}  // namespace
