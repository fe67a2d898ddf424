/*
 * Checks how a CSV time stamp (year to second plus a fraction) becomes a DT::date counted in
 * microseconds from 1 March of year 0. Rounding of the fraction is tested alone first. Whole
 * stamps are then folded into dates and compared with values computed separately through <chrono>,
 * and stamps outside the range must be refused. The last test takes stampDate as the reference for
 * StampDates, which is called many times on one object.
 */
#include "stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

TEST(Microseconds, RoundingAndLimits) {
  struct Case {
    double fraction;
    bool ok;
    int us;
  };
  // One half is added before the fraction part is cut off, so 0.5 us gives 1 and 0.4 us gives 0.
  // The same half keeps -2147.483649 in range: -2147483649 + 0.5 cuts to the lowest int. The
  // result can be 1000000, a full second.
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
    EXPECT_EQ(csv::microseconds(c.fraction, us), c.ok) << c.fraction;
    if (c.ok) {
      EXPECT_EQ(us, c.us) << c.fraction;
    }
  }
}

// Microseconds since 01.03.0000 00:00 of a civil date, by <chrono>.
long chronoValue(int y, unsigned m, unsigned d, int hh, int mm, int ss, int us) {
  using namespace std::chrono;
  const auto epoch = sys_days{year{0} / March / 1};
  const auto civil = sys_days{year{y} / month{m} / day{d}};
  return duration_cast<microseconds>(civil - epoch + hours{hh} + minutes{mm} + seconds{ss}).count() +
         us;
}

TEST(StampDate, GoodDatesAndFolding) {
  struct Case {
    csv::Stamp stamp;
    long want;
  };
  // Fields beyond their usual range carry into the next one: 30 February 2025 is 2 March, and
  // 59.9999996 s rounds up to the next minute. The last row is the highest value accepted here,
  // one microsecond below 2^31 minutes (128849018880000000).
  const Case cases[] = {
      {{2025, 3, 5, 14, 7, 9, 0.25}, chronoValue(2025, 3, 5, 14, 7, 9, 250000)},
      {{2025, 2, 30, 0, 0, 0, 0.0}, chronoValue(2025, 3, 2, 0, 0, 0, 0)},
      {{2024, 12, 31, 24, 0, 0, 0.0}, chronoValue(2025, 1, 1, 0, 0, 0, 0)},
      {{2025, 3, 5, 14, 7, 59, 0.9999996}, chronoValue(2025, 3, 5, 14, 8, 0, 0)},
      {{2025, 3, 5, 0, 0, -1, 0.0}, chronoValue(2025, 3, 4, 23, 59, 59, 0)},
      {{2025, 3, 5, 0, 0, 0, -0.5}, chronoValue(2025, 3, 4, 23, 59, 59, 500001)},
      {{0, 3, 1, 0, 0, 0, 0.0}, 0},
      {{4083, 3, 24, 2, 7, 59, 0.999999}, 128849018879999999},
  };
  for (const Case& c : cases) {
    DT::date d;
    ASSERT_TRUE(csv::stampDate(c.stamp, d)) << c.want;
    EXPECT_EQ(d - DT::date(0L), DT::time(c.want)) << c.want;
  }
}

TEST(StampDate, NoGoodDate) {
  // A month outside 1 to 12 is refused, not folded. The year 0 and 4083 rows step just over the
  // two ends of the range; -0.0000016 rounds to -1 us, and 0.9999996 rounds up to exactly 2^31
  // minutes.
  const csv::Stamp cases[] = {
      {2025, 13, 5, 14, 7, 9, 0.25},         {2025, 0, 5, 14, 7, 9, 0.25},
      {2025, -1, 5, 14, 7, 9, 0.25},         {0, 2, 29, 23, 59, 59, 0.999999},
      {0, 3, 1, 0, 0, 0, -0.0000016},        {4083, 3, 24, 2, 8, 0, 0.0},
      {4083, 3, 24, 2, 7, 59, 0.9999996},    {2147483647, 12, 31, 23, 59, 59, 0.0},
      {-2147483647 - 1, 1, 1, 0, 0, 0, 0.0}, {2025, 3, 2147483647, 2147483647, 0, 0, 0.0},
      {2025, 3, 5, 14, 7, 9, 5e299},
  };
  for (const csv::Stamp& s : cases) {
    DT::date d;
    EXPECT_FALSE(csv::stampDate(s, d)) << s.year << "-" << s.month << "-" << s.day;
  }
}

long valueOf(const DT::date& d) { return static_cast<long>(d - DT::date(0L)); }

// The kept day against stampDate: stamps of one day in a row, at the edges of the time
// fields' ranges and of the date range, then the same stamps in random order.
TEST(StampDates, SameAsStampDateStampForStamp) {
  const int days[][3] = {{2025, 3, 5},  {2025, 3, 6}, {2024, 2, 29}, {0, 3, 1},
                         {0, 2, 29},    {4083, 3, 24}, {4083, 3, 25}, {2025, 13, 1},
                         {2025, 2, 30}, {2025, 0, 0}};
  const int hours[] = {-1, 0, 2, 23, 24}, minutes[] = {-1, 0, 7, 8, 59, 60},
            seconds[] = {-1, 0, 59, 60};
  const double fractions[] = {0.0, 0.25, 0.9999994, 0.9999996, -0.0000016, -0.5, 5e299};
  std::vector<csv::Stamp> stamps;
  for (const auto& d : days)
    for (int h : hours)
      for (int m : minutes)
        for (int s : seconds)
          for (double f : fractions) stamps.push_back({d[0], d[1], d[2], h, m, s, f});
  std::vector<csv::Stamp> shuffled = stamps;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(3));
  stamps.insert(stamps.end(), shuffled.begin(), shuffled.end());
  // One object serves all stamps, so a day left over from an earlier call would show up as a wrong
  // result in a later one.
  csv::StampDates kept;
  for (const csv::Stamp& s : stamps) {
    // Both start from the same value, so the comparison below also holds for refused stamps: get
    // must leave its output as stampDate does.
    DT::date want(7L), got(7L);
    const bool ok = csv::stampDate(s, want);
    ASSERT_EQ(kept.get(s, got), ok) << s.year << "-" << s.month << "-" << s.day << " " << s.hour
                                    << ":" << s.minute << ":" << s.second << " " << s.fraction;
    EXPECT_EQ(valueOf(got), valueOf(want)) << s.year << "-" << s.month << "-" << s.day << " "
                                           << s.hour << ":" << s.minute << ":" << s.second;
  }
}

}  // namespace
