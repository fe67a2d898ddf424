// Span text reader. Properties, for every input text:
// - a rejected text leaves the span 0; an accepted one gives a span of 0 or more (the text
//   has no sign) whose get() text reads back to the same value;
// - the stream extraction of the text followed by '}' agrees with set();
// - and for the first 8 bytes taken as a span value: get() of a span of 0 or more reads back
//   to it, get() of a negative span is rejected, and the clock text exists for every n.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "check.h"
#include "dt/dts.h"

namespace {

void checkValue(long v) {
  const DT::time t(v);
  const std::string s = t.get();
  DT::time back(7L);
  if (v >= 0) {
    FUZZ_CHECK(back.set(s) && static_cast<long>(back) == v);
  } else {
    FUZZ_CHECK(!back.set(s) && static_cast<long>(back) == 0);
  }
  for (int n = -1; n <= 7; ++n) FUZZ_CHECK(!t.rgetstr(n).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DT::time t(42L);
  const bool ok = t.set(text);
  const long v = static_cast<long>(t);
  if (!ok) FUZZ_CHECK(v == 0);
  if (ok) {
    FUZZ_CHECK(v >= 0);
    DT::time back;
    FUZZ_CHECK(back.set(t.get()) && static_cast<long>(back) == v);
    FUZZ_CHECK(static_cast<long>(DT::time(text)) == v);
  }
  if (text.find('}') == std::string::npos) {
    std::istringstream is(text + "}");
    DT::time e(9L);
    is >> e;
    FUZZ_CHECK(static_cast<bool>(is) == ok && static_cast<long>(e) == v);
  }

  if (size >= 8) {
    long raw;
    std::memcpy(&raw, data, sizeof raw);
    checkValue(raw);
  }
  return 0;
}
