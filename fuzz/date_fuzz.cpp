// Date text reader. Properties, for every input text:
// - set() is true exactly when the date is good, and then the reader of the fields agrees;
// - a good date's form 6 text reads back to the same value, its field array rebuilds it, and
//   every form n reads back to the value cut to n decimals (rounded, for rgetstr);
// - the stream extraction of the same text followed by '}' gives the same value, and a good
//   stream exactly when set() is true.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "check.h"
#include "dt/dts.h"

namespace {

// The last instant whose minute count fits a 32-bit int: 24.03.4083 02:07:59.999999.
constexpr long last_value = 128849018879999999L;
constexpr long pow10[7] = {1000000, 100000, 10000, 1000, 100, 10, 1};

long us(const DT::date& a, const DT::date& b) { return static_cast<long>(a - b); }

void checkForms(const DT::date& d) {
  DT::date back;
  FUZZ_CHECK(back.set(d.getstr(6)) && us(back, d) == 0);
  FUZZ_CHECK(d.getstr(9) == d.getstr(6));
  FUZZ_CHECK(d.getstr(-1) == d.getstr(0));

  int f[7];
  FUZZ_CHECK(d.get(f));
  FUZZ_CHECK(f[1] >= 1 && f[1] <= 12 && f[0] >= 1 && f[0] <= DT::lMonth(f[1], f[2]));
  FUZZ_CHECK(f[3] >= 0 && f[3] < 24 && f[4] >= 0 && f[4] < 60 && f[5] >= 0 && f[5] < 60);
  FUZZ_CHECK(f[6] >= 0 && f[6] < 1000000);
  FUZZ_CHECK(us(DT::date(f), d) == 0);
  FUZZ_CHECK(DT::getDate(f, 6) == d.getstr(6));

  const long v = us(d, DT::date(0L));
  for (int n = 0; n <= 6; ++n) {
    // Cut: the value less its microseconds below the n-th decimal.
    FUZZ_CHECK(back.set(d.getstr(n)) && us(d, back) == v % pow10[n]);
    // Rounded: half a unit added first, as long as that stays inside the range.
    const long half = n < 6 ? DT::rnd[n] : 0;
    const std::string r = d.rgetstr(n);
    if (v + half <= last_value) {
      const long want = (v + half) - (v + half) % pow10[n];
      FUZZ_CHECK(back.set(r) && us(back, DT::date(0L)) == want);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DT::date d;
  const bool ok = d.set(text);
  FUZZ_CHECK(ok == d.good());
  if (!ok) {
    FUZZ_CHECK(us(d, DT::date(0L)) == -1);  // undefined is -1, nothing else
    FUZZ_CHECK(d.getstr(6).empty() && d.rgetstr(3).empty());
  } else {
    int f[7];
    FUZZ_CHECK(DT::setDate(f, text.c_str()));
    FUZZ_CHECK(us(DT::date(f), d) == 0);
    checkForms(d);
  }

  if (text.find('}') == std::string::npos) {
    std::istringstream is(text + "}x");
    DT::date e(12345L);
    is >> e;
    FUZZ_CHECK(static_cast<bool>(is) == ok);
    FUZZ_CHECK(us(e, d) == 0);
    if (ok) FUZZ_CHECK(is.get() == '}');
    // Without the '}' the text is rejected whatever it holds.
    std::istringstream open(text);
    open >> e;
    FUZZ_CHECK(open.rdstate() == std::ios::badbit && !e.good());
  }
  return 0;
}
