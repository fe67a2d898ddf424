/*
 * Keeps samples in one raw allocation: the dates first, then a run of doubles per channel. The
 * constructor sets the pointers into it, and a move hands them over together with the allocation,
 * leaving the source empty. Growing builds a larger object, copies the written part and moves it
 * in, so pointers taken earlier no longer hold.
 */
#include "held_samples.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The dates are written by assignment into storage that no constructor has run over: a date
// is a plain count, copied bit for bit.
static_assert(std::is_trivially_copyable_v<DT::date> && sizeof(DT::date) == 8, "a date is one count");

void HeldSamples::Free::operator()(unsigned char* p) const { ::operator delete(p); }

HeldSamples::HeldSamples(std::size_t room, int channels) : room_(room), channels_(channels) {
  // For room 10 and 2 channels this is 10 * 24 = 240 bytes, with the columns at 80 and 160.
  const std::size_t bytes = room * bytesPerSample(channels);
  bytes_.reset(static_cast<unsigned char*>(::operator new(bytes > 0 ? bytes : 1)));
  dates_ = reinterpret_cast<DT::date*>(bytes_.get());
  values_ = reinterpret_cast<double*>(bytes_.get() + room * sizeof(DT::date));
}

HeldSamples& HeldSamples::operator=(HeldSamples&& o) noexcept {
  room_ = std::exchange(o.room_, 0);
  count_ = std::exchange(o.count_, 0);
  channels_ = o.channels_;
  bytes_ = std::move(o.bytes_);
  dates_ = std::exchange(o.dates_, nullptr);
  values_ = std::exchange(o.values_, nullptr);
  return *this;
}

SampleColumns HeldSamples::columns(std::size_t count) const {
  SampleColumns c;
  c.dates = dates_;
  for (int k = 0; k < channels_; ++k) c.values[k] = values_ + static_cast<std::size_t>(k) * room_;
  c.count = count;
  return c;
}

void HeldSamples::grow(std::size_t count) {
  // Room 0 grows to 16, since doubling alone would stay at 0.
  HeldSamples bigger(std::max<std::size_t>(2 * room_, 16), channels_);
  std::memcpy(static_cast<void*>(bigger.dates_), dates_, count * sizeof(DT::date));
  // Copied one by one, because each column starts at a multiple of the room.
  for (int k = 0; k < channels_; ++k)
    std::memcpy(bigger.column(k), column(k), count * sizeof(double));
  bigger.count_ = count_;
  *this = std::move(bigger);
}
