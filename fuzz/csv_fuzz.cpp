// CSV line scanner, differential: every line is also read with std::istringstream extraction,
// field by field, exactly as the logger format is defined (white space skipped before every
// field, ints and doubles as the stream extracts them). The scanner must agree on the kind of
// line, the time stamp fields and every value, bit for bit. For a sample line the date of its
// stamp is checked against an exact day count in 128 bits. The in-place reader of a block of
// lines is held to the same answers.
//
// Input: the first byte picks the channel count (1 to 6), the rest is one line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "driver/csv_scan.h"
#include "dt/stamp.h"

namespace {

csv::LineKind byStream(const std::string& line, int channels, csv::Stamp& s, double* values) {
  std::istringstream is(line);
  char sep[6], marker;
  is >> s.year >> sep[0] >> s.month >> sep[1] >> s.day >> sep[2] >> s.hour >> sep[3] >> s.minute >>
      sep[4] >> s.second >> s.fraction >> sep[5] >> marker;
  if (!is || std::string(sep, 6) != "--T::,") return csv::LineKind::time_error;
  if (marker != 'G') return csv::LineKind::skipped;
  for (int k = 0; k < channels; ++k) {
    char comma, unit;
    is >> comma >> values[k] >> unit;
    if (!is || comma != ',' || unit != 'V') return csv::LineKind::data_error;
  }
  return csv::LineKind::sample;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Days from 01.03.0000 to day d of month m (1..12) of year y; d folds linearly.
long long dayNumber(long long y, int m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

void checkDate(const csv::Stamp& s) {
  constexpr long last_value = 128849018879999999L;  // 24.03.4083 02:07:59.999999
  const double x = s.fraction * 1000000.0 + 0.5;
  const bool usFits = x > -2147483649.0 && x < 2147483648.0;
  bool want = usFits && s.month >= 1 && s.month <= 12;
  __int128 v = 0;
  if (want) {
    const __int128 minutes =
        (static_cast<__int128>(dayNumber(s.year, s.month, s.day)) * 24 + s.hour) * 60 + s.minute;
    v = minutes * 60000000 + static_cast<__int128>(s.second) * 1000000 + static_cast<int>(x);
    want = v >= 0 && v <= last_value;
  }
  DT::date d;
  const bool got = DT::stampDate(s, d);
  FUZZ_CHECK(got == want);
  FUZZ_CHECK(got == d.good());
  if (got) FUZZ_CHECK(static_cast<long>(d - DT::date(0L)) == static_cast<long>(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int channels = 1 + data[0] % csv::max_channels;
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

  csv::Stamp a{}, b{};
  double va[csv::max_channels] = {}, vb[csv::max_channels] = {};
  // The scanner gets a buffer of exactly the line's size: a read past it is an ASan finding.
  const std::vector<char> exact(line.begin(), line.end());
  const csv::LineKind ka = csv::scanLine(exact.data(), exact.size(), channels, a, va);
  const csv::LineKind kb = byStream(line, channels, b, vb);
  FUZZ_CHECK(ka == kb);
  // The same line with its '\n', read in place as in a block of lines: where the in-place
  // reader takes it, it agrees with the stream and stops inside the line.
  if (line.find('\n') == std::string::npos) {
    std::vector<char> block(line.begin(), line.end());
    block.push_back('\n');
    csv::Stamp c{};
    double vc[csv::max_channels] = {};
    const char* after =
        csv::scanLoggerLine(block.data(), block.data() + block.size(), channels, c, vc);
    if (after) {
      FUZZ_CHECK(kb == csv::LineKind::sample);
      FUZZ_CHECK(after - block.data() <= static_cast<std::ptrdiff_t>(line.size()));
      FUZZ_CHECK(c.year == b.year && c.month == b.month && c.day == b.day);
      FUZZ_CHECK(c.hour == b.hour && c.minute == b.minute && c.second == b.second);
      FUZZ_CHECK(sameBits(c.fraction, b.fraction));
      for (int k = 0; k < channels; ++k) FUZZ_CHECK(sameBits(vc[k], vb[k]));
    }
  }
  if (ka != csv::LineKind::sample) return 0;
  FUZZ_CHECK(a.year == b.year && a.month == b.month && a.day == b.day);
  FUZZ_CHECK(a.hour == b.hour && a.minute == b.minute && a.second == b.second);
  FUZZ_CHECK(sameBits(a.fraction, b.fraction));
  for (int k = 0; k < channels; ++k) FUZZ_CHECK(sameBits(va[k], vb[k]));
  checkDate(a);
  return 0;
}
