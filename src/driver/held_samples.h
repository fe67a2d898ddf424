// Samples held in columns: the dates and one column of values per channel, each an array of
// its own, so that a thread filling one block's samples shares no cache line with another's.
#pragma once

#include <cstddef>
#include <memory>

#include "dt/dts.h"

// The samples of some held columns, or of a csvdata: count dates, and count values in each of
// the first channels columns.
struct SampleColumns {
  const DT::date* dates = nullptr;
  const double* values[6] = {};
  std::size_t count = 0;
};

class HeldSamples {
 public:
  HeldSamples() = default;
  // Room for room samples of channels (1..6) channels, not yet written.
  HeldSamples(std::size_t room, int channels);

  std::size_t room() const { return room_; }
  DT::date* dates() { return dates_.get(); }
  double* column(int k) { return values_.get() + static_cast<std::size_t>(k) * room_; }
  // The first count samples.
  SampleColumns columns(std::size_t count) const;
  // A copy of the first count samples in room of exactly that size.
  HeldSamples copy(std::size_t count) const;
  // The same room, twice as large, with the first count samples kept.
  void grow(std::size_t count);
  static std::size_t bytesPerSample(int channels) { return 8 + 8 * static_cast<std::size_t>(channels); }

 private:
  std::size_t room_ = 0;
  int channels_ = 0;
  std::unique_ptr<DT::date[]> dates_;
  std::unique_ptr<double[]> values_;
};
