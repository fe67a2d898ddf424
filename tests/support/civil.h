// The library's date values (microseconds since 01.03.0000 00:00) of civil dates and times,
// reckoned by C++20 <chrono>: the independent calendar the date tests compare against.
#pragma once

#include <chrono>

inline long civilMicros(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, long us = 0) {
  using namespace std::chrono;
  const auto since = sys_days{year{y} / month{m} / day{d}} - sys_days{year{0} / March / 1};
  return duration_cast<microseconds>(since + hours{h} + minutes{mi} + seconds{s}).count() + us;
}
