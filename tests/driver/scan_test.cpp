// The CSV scanner against std::istringstream extraction, the reference it must match:
// same success, bit-identical value, same number of characters consumed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/csv_scan.h"

namespace {

template <typename T>
struct Extracted {
  bool ok = false;
  T value{};
  std::size_t consumed = 0;
};

template <typename T>
Extracted<T> reference(const std::string& text) {
  std::istringstream is(text);
  Extracted<T> r;
  is >> r.value;
  r.ok = !is.fail();
  if (r.ok) {
    r.consumed = is.eof() ? text.size() : static_cast<std::size_t>(is.tellg());
  }
  return r;
}

Extracted<double> scannedDouble(const std::string& text) {
  Extracted<double> r;
  const char* p = csv::scanDouble(text.data(), text.data() + text.size(), r.value);
  r.ok = p != nullptr;
  if (r.ok) r.consumed = static_cast<std::size_t>(p - text.data());
  return r;
}

Extracted<int> scannedInt(const std::string& text) {
  Extracted<int> r;
  const char* p = csv::scanInt(text.data(), text.data() + text.size(), r.value);
  r.ok = p != nullptr;
  if (r.ok) r.consumed = static_cast<std::size_t>(p - text.data());
  return r;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSameDouble(const std::string& text) {
  const Extracted<double> want = reference<double>(text);
  const Extracted<double> got = scannedDouble(text);
  ASSERT_EQ(got.ok, want.ok) << '"' << text << '"';
  if (!want.ok) return;
  EXPECT_TRUE(sameBits(got.value, want.value))
      << '"' << text << "\" " << got.value << " vs " << want.value;
  EXPECT_EQ(got.consumed, want.consumed) << '"' << text << '"';
}

void expectSameInt(const std::string& text) {
  const Extracted<int> want = reference<int>(text);
  const Extracted<int> got = scannedInt(text);
  ASSERT_EQ(got.ok, want.ok) << '"' << text << '"';
  if (!want.ok) return;
  EXPECT_EQ(got.value, want.value) << '"' << text << '"';
  EXPECT_EQ(got.consumed, want.consumed) << '"' << text << '"';
}

const char* const kTrickyDoubles[] = {
    "", " ", "0", "-0", "+0", "00012", "1", "+1", "-1", ".5", "-.5", "+.5", "5.", "1.e5",
    "0.e5", ".", "+.", "-.", "-", "+", "+-1", "-+1", "1e", "1E", "1e+", "1e-", "1e+5", "1E-5",
    "1e5e3", "1e5.5", "1.2.3", "e5", ".e5", "0e", "0x1p3", "0x", "inf", "-inf", "nan",
    "infinity", "1e400", "-1e400", "1e-400", "-1e-400", "4e-320", "1e-324", "2e-324",
    "2.4703282292062328e-324", "2.4703282292062327e-324", "3e-324", "2.2250738585072011e-308",
    "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623158e308",
    "1.7976931348623159e308", "1.8e308", "9007199254740993", "0.1", "0.30000000000000004",
    "123456789012345678901234567890", "1.5V", "12.345V,", " \t\r\v\f 7.25", "\n3", "1 2",
    "1,5", "1e5V", "-0.071V", "1.0E+2x", "1e0000000000000000000000001", "1e-99999999999999",
    "1e99999999999999", "0e99999999999999", "00000000000000000000.0000000000000000001e19",
    "\x80" "1", "1\x80",
};

TEST(ScanDouble, TrickyTokensMatchStreamExtraction) {
  for (const char* t : kTrickyDoubles) expectSameDouble(t);
  expectSameDouble(std::string("5\0""5", 3));
  expectSameDouble(std::string(400, '9'));
  expectSameDouble("0." + std::string(400, '0') + "1");
  expectSameDouble("1" + std::string(320, '0'));
  expectSameDouble("1" + std::string(308, '0') + "e-1");
}

// Random tokens from the characters that matter to number syntax, some with long digit runs.
std::string randomToken(std::mt19937_64& rng) {
  static const char alphabet[] = "0123456789000111999+-..eeEE  \tx,Vin";
  std::uniform_int_distribution<int> len(0, 14), pick(0, sizeof alphabet - 2), coin(0, 15);
  std::string s;
  const int n = len(rng);
  for (int i = 0; i < n; ++i) {
    if (coin(rng) == 0) {
      s.append(std::uniform_int_distribution<int>(15, 340)(rng),
               "0123456789"[std::uniform_int_distribution<int>(0, 9)(rng)]);
    } else {
      s += alphabet[pick(rng)];
    }
  }
  return s;
}

// Numbers near the limits of double, written with random exponents.
std::string randomScientific(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> digit(0, 9), len(1, 25), exp(-345, 330), coin(0, 1);
  std::string s = coin(rng) ? "-" : "";
  for (int i = len(rng); i > 0; --i) s += static_cast<char>('0' + digit(rng));
  if (coin(rng)) {
    s += '.';
    for (int i = len(rng); i > 0; --i) s += static_cast<char>('0' + digit(rng));
  }
  return s + (coin(rng) ? "e" : "E") + std::to_string(exp(rng));
}

// Plain decimals as a logger writes them, and longer ones around 2^53 and 22 decimals,
// where the value stops being one exact division.
std::string randomDecimal(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> digit(0, 9), len(0, 24), sign(0, 3);
  std::string s = sign(rng) == 0 ? "-" : sign(rng) == 0 ? "+" : "";
  const int whole = len(rng), decimals = len(rng);
  for (int i = 0; i < whole; ++i) s += static_cast<char>('0' + digit(rng));
  if (decimals > 0 || whole == 0) s += '.';
  for (int i = 0; i < decimals; ++i) s += static_cast<char>('0' + digit(rng));
  return s;
}

TEST(ScanDouble, GeneratedTokensMatchStreamExtraction) {
  std::mt19937_64 rng(20260102);
  for (int i = 0; i < 60000; ++i) expectSameDouble(randomToken(rng));
  for (int i = 0; i < 30000; ++i) expectSameDouble(randomScientific(rng));
  for (int i = 0; i < 60000; ++i) expectSameDouble(randomDecimal(rng));
  for (const char* t : {"9007199254740992", "9007199254740993", "900719925474099.3",
                        "0.9007199254740993", "1.0000000000000000000001", "0.0000000000000000000001",
                        "0.00000000000000000000001", "-0.000", "12.345", "-0.071",
                        // the edges of the short plain form: 15 and 16 digits, what follows
                        "999999999999999", "9999999999999999", "123456789012345.",
                        "12345678.9012345", "12345678.90123456", ".123456789012345",
                        ".1234567890123456", "-999999999999999V", "-9999999999999999V",
                        "12.5.", "12.5e", "12.5E3", "12.e3", "-.", "-.e1", "-0", "-0.V"})
    expectSameDouble(t);
}

TEST(ScanInt, TokensMatchStreamExtraction) {
  const char* const tokens[] = {
      "", " ", "0", "-0", "+0", "007", "42", "+42", "-42", " \t 5", "5x", "x5", "+", "-", "+-1",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999999999999",
      "-99999999999999999999", "00000000000000000000000000001", "1.5", "1e3", "12:30", "\x80",
      "999999999", "123456789", "1234567890", "0000000001", "000000000", "123456789:", "-123456789",
  };
  for (const char* t : tokens) expectSameInt(t);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 40000; ++i) expectSameInt(randomToken(rng));
}

// The line as the reader reads it with a string stream, field by field.
csv::LineKind referenceLine(const std::string& line, int channels, csv::Stamp& st,
                            double* values) {
  std::istringstream is(line);
  char sep[6], marker;
  is >> st.year >> sep[0] >> st.month >> sep[1] >> st.day >> sep[2] >> st.hour >> sep[3] >>
      st.minute >> sep[4] >> st.second >> st.fraction >> sep[5] >> marker;
  if (is.fail() || std::string(sep, 6) != "--T::,") return csv::LineKind::time_error;
  if (marker != 'G') return csv::LineKind::skipped;
  for (int k = 0; k < channels; ++k) {
    char comma, unit;
    is >> comma >> values[k] >> unit;
    if (is.fail() || comma != ',' || unit != 'V') return csv::LineKind::data_error;
  }
  return csv::LineKind::sample;
}

// A line built from good pieces, some of them replaced by random tokens.
std::string randomLine(std::mt19937_64& rng, int groups) {
  static const char* const pieces[] = {"2025", "-", "03", "-", "05", "T",  "14",
                                       ":",    "07", ":", "09", ".250", ",", "G"};
  std::uniform_int_distribution<int> coin(0, 11), blank(0, 5);
  auto maybe = [&](const std::string& good) {
    std::string s = blank(rng) == 0 ? " " : "";
    s += coin(rng) == 0 ? randomToken(rng) : good;
    return s;
  };
  std::string line;
  for (const char* p : pieces) line += maybe(p);
  for (int k = 0; k < groups; ++k) line += maybe(",") + maybe("-12.5e-1") + maybe("V");
  if (coin(rng) == 0) line += '\r';
  return line;
}

void expectSameLine(const std::string& line, int ch) {
  csv::Stamp want{}, got{};
  double wantValues[6] = {}, gotValues[6] = {};
  const csv::LineKind w = referenceLine(line, ch, want, wantValues);
  // An exact-size copy, so that a read past the end shows under the address sanitizer (the
  // string's own NUL would hide it).
  const std::unique_ptr<char[]> exact(new char[line.size()]);
  std::memcpy(exact.get(), line.data(), line.size());
  const csv::LineKind g = csv::scanLine(exact.get(), line.size(), ch, got, gotValues);
  ASSERT_EQ(g, w) << '"' << line << '"';
  if (w == csv::LineKind::time_error) return;
  EXPECT_EQ(std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second}),
            std::vector<int>({want.year, want.month, want.day, want.hour, want.minute,
                              want.second}))
      << line;
  EXPECT_TRUE(sameBits(got.fraction, want.fraction)) << line;
  if (w != csv::LineKind::sample) return;
  for (int k = 0; k < ch; ++k) EXPECT_TRUE(sameBits(gotValues[k], wantValues[k])) << line;
}

// scanLoggerLine on the line in a block, as the line with its '\n' (exactly that size) and
// with the line next after it: where it takes the line, it gives what the stream gives and
// stops inside the line.
void expectSameInBlock(const std::string& line, int ch,
                       const std::string& next = "2025-03-05T14:07:09.250,G,1V") {
  if (line.find('\n') != std::string::npos) return;
  const csv::LineKind w = [&] {
    csv::Stamp st;
    double v[6];
    return referenceLine(line, ch, st, v);
  }();
  for (const std::string& block : {line + "\n", line + "\n" + next + "\n"}) {
    const std::unique_ptr<char[]> exact(new char[block.size()]);
    std::memcpy(exact.get(), block.data(), block.size());
    csv::Stamp want{}, got{};
    double wantValues[6] = {}, gotValues[6] = {};
    const char* after =
        csv::scanLoggerLine(exact.get(), exact.get() + block.size(), ch, got, gotValues);
    if (!after) continue;
    ASSERT_EQ(w, csv::LineKind::sample) << '"' << line << '"';
    ASSERT_LE(after - exact.get(), static_cast<std::ptrdiff_t>(line.size())) << line;
    referenceLine(line, ch, want, wantValues);
    EXPECT_EQ(std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second}),
              std::vector<int>({want.year, want.month, want.day, want.hour, want.minute,
                                want.second}))
        << line;
    EXPECT_TRUE(sameBits(got.fraction, want.fraction)) << line;
    for (int k = 0; k < ch; ++k) EXPECT_TRUE(sameBits(gotValues[k], wantValues[k])) << line;
  }
}

TEST(ScanLine, GeneratedLinesMatchStreamExtraction) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int> channels(1, 6), extra(-1, 1);
  for (int i = 0; i < 40000; ++i) {
    const int ch = channels(rng);
    const std::string line = randomLine(rng, ch + extra(rng));
    expectSameLine(line, ch);
    expectSameInBlock(line, ch);
  }
}

// Lines in the logger's own form take the scanner's fast paths (the whole line at once, a
// fixed-width time stamp, short plain decimals). Every prefix of such a line and every
// one-byte change to it, read for every channel count, crosses the edges of those paths: a
// digit where a separator or the end of a field was, an exponent, a second point, a space,
// a last byte that is a digit, '.' or '-', a group too few or too many, the end of the line.
TEST(ScanLine, LoggerLinesCutAndChangedMatchStreamExtraction) {
  const std::string lines[] = {
      "2025-03-05T14:07:09.250,G,12.345V,-0.071V",
      "2025-12-31T23:59:59.999,G,0.000V,-0.000V",
      "0000-01-01T00:00:00.000,G,123456789012345V,-12345678.9012345V",
      "2025-03-05T14:07:09.,G,1234567890123456V,.1234567890123456V",
      "2025-03-05T14:07:09.25,G,5.V,-.5V",
      "2025-03-05T14:07:09.0000000000000001,G,999999999999999V,9999999999999999V",
      "9999-99-99T99:99:99.999,E,POWER ON",
      "2025-03-05T14:07:09.5,G,-1V,2.V,-.3V,4V,5.5V,-6V,7",
      "2025-03-05T14:07:09.123456789012345,G,1.25V,-2V,3V\r",
      "2025-03-05T14:07:09.9197572973609253,G,1V,-2V",  // 16 digits: not one exact division
      "2025-03-05T14:07:09.000,G,91399620.84340797V,-986.5452293525111V",  // nor these
      "2025-03-05T14:07:09.250,G,-V,.V,-.V,1V,-0V,0.V",
  };
  const char changes[] = "07 .eE-+xV,\t";  // and the NUL at its end
  for (const std::string& line : lines) {
    for (int ch = 1; ch <= csv::max_channels; ++ch) {
      for (std::size_t n = 0; n <= line.size(); ++n) {
        expectSameLine(line.substr(0, n), ch);
        expectSameInBlock(line.substr(0, n), ch, line.substr(n));  // the rest on the next line
      }
      for (std::size_t i = 0; i < line.size(); ++i) {
        for (const char c : changes) {
          std::string changed = line;
          changed[i] = c;
          for (const std::string& l : {changed, changed.substr(0, i + 1)}) {
            expectSameLine(l, ch);
            expectSameInBlock(l, ch);
          }
        }
      }
    }
  }
}

TEST(ScanLine, Kinds) {
  struct Case {
    const char* line;
    int channels;
    csv::LineKind kind;
  };
  using K = csv::LineKind;
  const Case cases[] = {
      {"2025-03-05T14:07:09.250,G,12.345V,-0.071V", 2, K::sample},
      {"2025-03-05T14:07:09.250,G,12.345V", 2, K::data_error},
      {"2025-03-05T14:07:09.250,G,12.345V,-0.071V,9V", 2, K::sample},
      {"2025-03-05T14:07:09.250,E,whatever", 2, K::skipped},
      {"2025-03-05T14:07:09.250,g,1V,2V", 2, K::skipped},
      {"2025-03-05T14:07:09.250,", 1, K::time_error},
      {"2025-03-05T14:07:09,G,1V", 1, K::time_error},
      {"", 1, K::time_error},
      {"2025-03-05T14:07:09.250,G,1,V", 1, K::data_error},
      {"2025-03-05T14:07:09.250,G;1V", 1, K::data_error},
  };
  for (const Case& c : cases) {
    csv::Stamp st;
    double v[6];
    EXPECT_EQ(csv::scanLine(c.line, std::strlen(c.line), c.channels, st, v), c.kind) << c.line;
  }
  csv::Stamp st;
  double v[6];
  const char* line = "2025-03-05T14:07:09.250,G,12.345V,-0.071V";
  ASSERT_EQ(csv::scanLine(line, std::strlen(line), 2, st, v), K::sample);
  EXPECT_EQ(std::vector<int>({st.year, st.month, st.day, st.hour, st.minute, st.second}),
            std::vector<int>({2025, 3, 5, 14, 7, 9}));
  EXPECT_EQ(st.fraction, 0.25);
  EXPECT_EQ(v[0], 12.345);
  EXPECT_EQ(v[1], -0.071);
}

}  // namespace
