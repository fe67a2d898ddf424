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
  // Room for room samples of channels (1..6) channels, not yet written. The room is taken
  // from the system but not touched: only the pages that samples are written to cost memory.
  HeldSamples(std::size_t room, int channels);
  HeldSamples(HeldSamples&& o) noexcept { *this = std::move(o); }
  // Takes o's room and samples; o is left with none.
  HeldSamples& operator=(HeldSamples&& o) noexcept;

  std::size_t room() const { return room_; }
  // How many samples are written (setCount), for columns().
  std::size_t count() const { return count_; }
  void setCount(std::size_t n) { count_ = n; }
  DT::date* dates() { return dates_; }
  double* column(int k) { return values_ + static_cast<std::size_t>(k) * room_; }
  // The first count samples.
  SampleColumns columns(std::size_t count) const;
  SampleColumns columns() const { return columns(count_); }
  // The same room, twice as large, with the first count samples kept.
  void grow(std::size_t count);
  static std::size_t bytesPerSample(int channels) { return 8 + 8 * static_cast<std::size_t>(channels); }

 private:
  struct Free {
    void operator()(unsigned char* p) const;
  };
  std::size_t room_ = 0;
  std::size_t count_ = 0;
  int channels_ = 0;
  std::unique_ptr<unsigned char[], Free> bytes_;  // the dates, then the columns
  DT::date* dates_ = nullptr;
  double* values_ = nullptr;
};
