// Date and time: calendar arithmetic on day numbers, the point in time DT::date and the span
// DT::time, both signed 64-bit counts of microseconds, and their text forms.
//
// Day numbers count days from 1 March of year 0 (proleptic Gregorian calendar, astronomical
// year numbering). A date is microseconds since 01.03.0000 00:00:00.000000; it is good when
// its value is 0 or more and undefined (-1) otherwise. The representable range ends at
// 24.03.4083 02:07:59.999999, the last instant whose minute count fits a 32-bit int.
#pragma once

#include <climits>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace DT {

class time;

// Month abbreviations "Jan".."Dec", used when reading named dates.
extern const char* const mon[12];
// The value of an undefined date.
constexpr long undefined_date = -1;
// The value of the last representable instant, 24.03.4083 02:07:59.999999: its minute count
// is INT_MAX.
constexpr long last_date = (static_cast<long>(INT_MAX) + 1) * 60000000 - 1;
// rnd[n]: half a unit of the n-th decimal of a second, in microseconds (n = 0: half a second).
extern const int rnd[6];
// pwd[n-1]: divisor that keeps the first n decimals of a microsecond count.
extern const int pwd[6];

// Division rounding down and up, and the remainder in 0..d-1, for d > 0.
inline long floorDiv(long v, long d) { return v / d - (v % d < 0); }
inline long ceilDiv(long v, long d) { return v / d + (v % d > 0); }
inline long floorMod(long v, long d) { return v % d + (v % d < 0 ? d : 0); }

// The fields of a date by name. Laid out as the field array {day, month, year, hour, minute,
// second, microsecond} that the functions below take as int*: data() is that array.
struct Fields {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
  int* data() { return reinterpret_cast<int*>(this); }
  const int* data() const { return reinterpret_cast<const int*>(this); }
};
static_assert(sizeof(Fields) == 7 * sizeof(int) && offsetof(Fields, year) == 2 * sizeof(int) &&
                  offsetof(Fields, microsecond) == 6 * sizeof(int),
              "Fields is the field array");

// Calendar functions on day numbers; f is a field array (Fields::data()). Every int argument
// is allowed: results that do not fit an int saturate (see calendar.cpp).
// Day number of a date; a day outside its month runs on (day 0 is the last of the month
// before), a month outside 1..12 gives the formula's value, not a carried month.
int absDay(int day, int month, int year);
int absDay(const int* f);
// Writes f[0..2] (day, month, year) of any day number, the exact inverse of absDay; f[3..6]
// are left alone.
void dmyDate(int* f, int dayNumber);
// Day of the year, 1 January = 1, for month 1..12.
int relDay(int day, int month, int year);
// Day and month of the dayOfYear-th day of year (wrapping within the year).
void dmDate(int dayOfYear, int year, int& day, int& month);
// Days in a month; a month outside 1..12 is carried into the years around.
int lMonth(int month, int year);

// Text functions. text is NUL-terminated; pos is the read position in it, read and advanced.
// ird: unsigned decimal digits (after white space when skipSpace), -1 for none or past an int.
int ird(int& pos, const char* text, bool skipSpace);
// frd: at the '.' of a fraction: its digits as microseconds, half up on the seventh digit
// (0 to 1000000).
int frd(int& pos, const char* text);
// The whole text as a date text into f (written only on success); fields in their ranges
// except the day, which need only be 1 to 31 (31.02 runs on into March when made a date).
bool setDate(int* f, const char* text);
// DD.MM.YYYY hh:mm:ss with min(decimals, 6) decimals (none for decimals <= 0), cut off.
std::string getDate(const int* f, int decimals);

class date;
// The first instant of a month; a month outside 1..12 is carried into the years around
// (month 13 of 2025 is January 2026, month 0 is December 2024). Undefined outside the range.
date monthStart(int month, int year);

class date {
 public:
  date() : value(undefined_date) {}
  date(const date& d) = default;
  date(const long& us) : value(us) {}
  // The date of a field array; the fields fold in arithmetically (set).
  date(const int* f);
  explicit date(const Fields& f) : date(f.data()) {}
  date& operator=(const date& d) = default;

  // From a field array: fields fold in arithmetically (61 seconds is a minute and a second,
  // day 0 the last of the month before); a month outside 1..12 or an instant outside the
  // range leaves the date undefined. True when the date is good.
  bool set(const int* f);
  // set without the answer.
  void setnc(const int* f);
  // The fields of the value, whatever it is (an undefined date gives the fields of the instant
  // one microsecond before 01.03.0000).
  void getnc(int* f) const;
  // The fields of a good date; false, f untouched, for an undefined one.
  bool get(int* f) const;
  // The fields of the value, as getnc.
  Fields fields() const {
    Fields f;
    getnc(f.data());
    return f;
  }
  bool good() const { return value >= 0; }
  // Microseconds since 01.03.0000 00:00:00.000000; undefined_date when undefined.
  long Value() const { return value; }

  // From a date text (setDate): true when the text is one and its instant is in the range;
  // otherwise the date becomes undefined.
  bool set(const std::string& text);
  // Date text with decimals (getDate) of a good date; false, text untouched, otherwise.
  bool get(std::string& text, int decimals) const;
  // The same as a string, empty for an undefined date.
  std::string getstr(int decimals) const;
  // As get, rounded half up at the last decimal written (0 to 5 decimals) instead of cut.
  bool rget(std::string& text, int decimals) const;
  std::string rgetstr(int decimals) const;

  DT::time operator-(const date& d) const;
  date operator+(const long& us) const;
  bool operator<=(const date& d) const;
  bool operator>=(const date& d) const;
  bool operator==(const date& d) const { return value == d.value; }
  bool operator!=(const date& d) const { return value != d.value; }

 private:
  long value;
};

class time {
 public:
  time() : value(0) {}
  time(const long& us) : value(us) {}
  time(const std::string& text);
  operator long() const { return value; }

  bool set(const std::string& text);
  std::string get() const;
  std::string rgetstr(int decimals) const;

 private:
  long value;
};

// The small operators are defined here so that loops over many dates compile to plain
// arithmetic on the microsecond counts.

// Plain difference; saturated to the 64-bit range where it would overflow.
inline DT::time date::operator-(const date& d) const {
  long r;
  if (__builtin_sub_overflow(value, d.value, &r)) r = value > d.value ? LONG_MAX : LONG_MIN;
  return DT::time(r);
}

// A sum outside the representable range (negative, past last_date, or past 64 bits) is the
// undefined date.
inline date date::operator+(const long& us) const {
  long r;
  if (__builtin_add_overflow(value, us, &r) || r < 0 || r > last_date) return date();
  return date(r);
}

inline bool date::operator<=(const date& d) const { return value <= d.value; }
inline bool date::operator>=(const date& d) const { return value >= d.value; }

}  // namespace DT

std::ostream& operator<<(std::ostream& os, const DT::date& d);
std::istream& operator>>(std::istream& is, DT::date& d);
std::ostream& operator<<(std::ostream& os, const DT::time& t);
std::istream& operator>>(std::istream& is, DT::time& t);
