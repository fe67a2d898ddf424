// Date and time: calendar arithmetic on day numbers, the point in time DT::date and the span
// DT::time, both signed 64-bit counts of microseconds, and their text forms.
//
// Day numbers count days from 1 March of year 0 (proleptic Gregorian calendar, astronomical
// year numbering). A date is microseconds since 01.03.0000 00:00:00.000000; it is good when
// its value is 0 or more and undefined (-1) otherwise. The representable range ends at
// 24.03.4083 02:07:59.999999, the last instant whose minute count fits a 32-bit int.
#pragma once

#include <climits>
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

// Calendar functions. Field arrays are {day, month, year, hour, minute, second, microsecond}.
int absDay(int day, int month, int year);
int absDay(const int* f);
void dmyDate(int* f, int dayNumber);
int relDay(int day, int month, int year);
void dmDate(int dayOfYear, int year, int& day, int& month);
int lMonth(int month, int year);

// Text functions. pos is the read position in text; it is read and advanced.
int ird(int& pos, const char* text, bool skipSpace);
int frd(int& pos, const char* text);
bool setDate(int* f, const char* text);
std::string getDate(const int* f, int decimals);

class date {
 public:
  date() : value(undefined_date) {}
  date(const date& d) = default;
  date(const long& us) : value(us) {}
  date(const int* f);
  date& operator=(const date& d) = default;

  bool set(const int* f);
  void setnc(const int* f);
  void getnc(int* f) const;
  bool get(int* f) const;
  bool good() const { return value >= 0; }
  // Microseconds since 01.03.0000 00:00:00.000000; undefined_date when undefined.
  long Value() const { return value; }

  bool set(const std::string& text);
  bool get(std::string& text, int decimals) const;
  std::string getstr(int decimals) const;
  bool rget(std::string& text, int decimals) const;
  std::string rgetstr(int decimals) const;

  DT::time operator-(const date& d) const;
  date operator+(const long& us) const;
  bool operator<=(const date& d) const;
  bool operator>=(const date& d) const;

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
