// Calendar arithmetic on day numbers: days since 1 March of year 0, proleptic Gregorian
// calendar, astronomical year numbering (year 0 is a leap year).
//
// The formulas are closed integer formulas with divisions truncating toward zero. They are
// evaluated in 64 bits so that no int argument can overflow: wherever every intermediate of
// the 32-bit formula fits an int, the result is the same. Results that do not fit an int are
// saturated to INT_MIN or INT_MAX.
#include <climits>

#include "dts.h"

namespace DT {
namespace {

int saturate(long v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

constexpr long daysPer400 = 146097;

// 1 for a leap year, else 0:
// L = (4 - y % 4) / 4 - (100 - y % 100) / 100 + (400 - y % 400) / 400, for y in 0..399.
// Any year is first brought into 0..399 (the leap pattern repeats every 400 years).
int leap(long year) {
  const long y = floorMod(year, 400);
  return static_cast<int>((4 - y % 4) / 4 - (100 - y % 100) / 100 + (400 - y % 400) / 400);
}

// Day number of (day, month, year), year >= 0, month 1..12:
// k = (month + 13) / 16, e = year + k,
// 365 * year + day - 2 * k + (e + 3) / 4 - (3 * ((e + 99) / 100)) / 4 + (489 * month) / 16 - 91.
long absDayA(long day, long month, long year) {
  const long k = (month + 13) / 16, e = year + k;
  return 365 * year + day - 2 * k + (e + 3) / 4 - (3 * ((e + 99) / 100)) / 4 + (489 * month) / 16 - 91;
}

// The same day number by a second formula, year >= 0, month 1..12:
// b = (month + 9) / 12, z = year + b,
// day - b - (3 * z) / 4 - (3 * ((z + 99) / 100)) / 4 + (275 * month) / 9 - 91 + 366 * year.
long absDayB(long day, long month, long year) {
  const long b = (month + 9) / 12, z = year + b;
  return day - b - (3 * z) / 4 - (3 * ((z + 99) / 100)) / 4 + (275 * month) / 9 - 91 + 366 * year;
}

// A negative year is moved up by whole 400-year cycles of 146097 days, so both formulas
// give the proleptic calendar for every year. Month outside 1..12: the formula's value.
long shifted(long (*formula)(long, long, long), int day, int month, int year) {
  const long cycles = year < 0 ? (-static_cast<long>(year) + 399) / 400 : 0;
  return formula(day, month, year + 400 * cycles) - daysPer400 * cycles;
}

// Day and month from f, the day of the year counted from 1 March (0..365):
// g = 2 * (f + 30 * (f / 153)), h = g / 61, day = (g % 61) / 2 + 1,
// month = ((h - h / 6 + 2) % 12) + 1.
void marchDay(long f, int& day, int& month) {
  const long g = 2 * (f + 30 * (f / 153)), h = g / 61;
  day = static_cast<int>((g % 61) / 2 + 1);
  month = static_cast<int>(((h - h / 6 + 2) % 12) + 1);
}

}  // namespace

// Exact for every month 1..12 and every year; linear in the day (day 0 is the last day of the
// previous month, days past the month's end run on). Saturates where the result passes an int.
int absDay(int day, int month, int year) { return saturate(shifted(absDayA, day, month, year)); }

int absDay(const int* f) { return saturate(shifted(absDayB, f[0], f[1], f[2])); }

// Date from a day number n >= 0:
// q = n / 146097, b = (n % 146097) / 36524, a = n + 3q + b - b / 4, p = a % 1461,
// d = p / 365 - (p / 365) / 4, f = p - 365 d, year = d + 4 (a / 1461) + f / 306, then
// day and month from f (marchDay). Exact inverse of absDay for every int n: a negative n is
// first moved up by whole 400-year cycles, which are taken off the year again.
void dmyDate(int* f, int dayNumber) {
  const long cycles = dayNumber < 0 ? (-static_cast<long>(dayNumber) + daysPer400 - 1) / daysPer400 : 0;
  const long n = dayNumber + daysPer400 * cycles;
  const long q = n / daysPer400, b = (n % daysPer400) / 36524;
  const long a = n + 3 * q + b - b / 4;
  const long p = a % 1461;
  long d = p / 365;
  d = d - d / 4;
  const long fy = p - 365 * d;
  f[2] = static_cast<int>(d + 4 * (a / 1461) + fy / 306 - 400 * cycles);
  marchDay(fy, f[0], f[1]);
}

// Day of the year, 1 January = 1, for month 1..12 and year >= 0:
// k = (month + 13) / 16, u = (year % 4 + 3) / 4 + 1,
// day - u k - (3 ((year + k + 99) / 100)) / 4 + (489 month) / 16 - 30 + (3 ((year + 99) / 100)) / 4.
// The result depends on the year only through its leap pattern, so a negative year is taken
// modulo 400. Saturates where the result passes an int.
int relDay(int day, int month, int year) {
  const long y = year < 0 ? floorMod(year, 400) : year;
  const long m = month;
  const long k = (m + 13) / 16, u = (y % 4 + 3) / 4 + 1;
  return saturate(day - u * k - (3 * ((y + k + 99) / 100)) / 4 + (489 * m) / 16 - 30 +
                  (3 * ((y + 99) / 100)) / 4);
}

// Day and month of the n-th day of a year: f = (n + 305) mod (365 + L), then marchDay.
// Any n wraps within the same year (0 is 31 December, length + 1 is 1 January); the
// remainder is taken non-negative, which for n >= -305 is the truncating one.
void dmDate(int dayOfYear, int year, int& day, int& month) {
  marchDay(floorMod(static_cast<long>(dayOfYear) + 305, 365 + leap(year)), day, month);
}

// Length of a month; months outside 1..12 run on into the following (or back into the
// preceding) years: carried year = year + floor((month - 1) / 12), mm = (month - 1) mod 12 + 1,
// length = (489 (mm + 1)) / 16 - (489 mm) / 16 - (mm + 14) / 16 + (mm + 13) / 16,
// with February lowered to 28 unless the carried year is a leap year.
int lMonth(int month, int year) {
  const long carried = year + floorDiv(static_cast<long>(month) - 1, 12);
  const long mm = floorMod(static_cast<long>(month) - 1, 12) + 1;
  const long len = (489 * (mm + 1)) / 16 - (489 * mm) / 16 - (mm + 14) / 16 + (mm + 13) / 16;
  return static_cast<int>(mm == 2 && !leap(carried) ? 28 : len);
}

}  // namespace DT
