#include "held_samples.h"

#include <algorithm>
#include <cstring>

HeldSamples::HeldSamples(std::size_t room, int channels)
    : room_(room),
      channels_(channels),
      dates_(new DT::date[room]),
      values_(new double[room * static_cast<std::size_t>(channels)]) {}

SampleColumns HeldSamples::columns(std::size_t count) const {
  SampleColumns c;
  c.dates = dates_.get();
  for (int k = 0; k < channels_; ++k) c.values[k] = values_.get() + static_cast<std::size_t>(k) * room_;
  c.count = count;
  return c;
}

HeldSamples HeldSamples::copy(std::size_t count) const {
  HeldSamples h(count, channels_);
  std::copy(dates_.get(), dates_.get() + count, h.dates_.get());
  for (int k = 0; k < channels_; ++k) {
    const double* from = values_.get() + static_cast<std::size_t>(k) * room_;
    std::memcpy(h.column(k), from, count * sizeof(double));
  }
  return h;
}

void HeldSamples::grow(std::size_t count) {
  HeldSamples bigger(std::max<std::size_t>(2 * room_, 16), channels_);
  std::copy(dates_.get(), dates_.get() + count, bigger.dates_.get());
  for (int k = 0; k < channels_; ++k)
    std::memcpy(bigger.column(k), column(k), count * sizeof(double));
  *this = std::move(bigger);
}
