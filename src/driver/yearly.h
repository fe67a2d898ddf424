// Placing the samples of a logger CSV file into the yearly DDF data sets.
#pragma once

#include <climits>
#include <string>

#include "csv_read.h"
#include "ddf.h"
#include "locks.h"

// The slots of a data set: the number of whole sampling steps from its start date, or -1 when
// a date lies before the start or its slot lies past the data set's length.
class Slots {
 public:
  explicit Slots(const ddf& set)
      : start_(set.Date()), step_(set.Sampling()), length_(set.Length()) {}
  long of(const DT::date& t) const {
    if (!(t >= start_) || step_ <= 0) return -1;
    const long offset = static_cast<long>(t - start_);
    // One second, the usual step, as a constant: a multiplication instead of a division.
    const long slot = step_ == 1000000 ? offset / 1000000 : offset / step_;
    return slot < length_ && slot <= INT_MAX ? slot : -1;
  }

 private:
  DT::date start_;
  long step_;
  long length_;
};

// The slot of date t in data set set, as Slots gives it.
long slotIndex(const ddf& set, const DT::date& t);

// Opens the data set of the first sample's year (base + "_" + year) into first and, when the
// last sample falls in the next year, that year's into second, and writes every sample of
// channels 1..channels into each data set whose slots hold it. Returns false after writing
// the message of a stop (a data set that cannot be opened, years out of order or more than
// one apart); no sample has been written then. The data sets stay open: closing them writes
// their headers back.
bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second);
// The same, waiting for the data sets' locks as wait allows (a run shares one LockWait over
// all its locks). A stop also comes when the two data sets share a file, or one of them shares
// a file with the data set of the year before or after the run's (the message names both and
// the file), and when the wait for a lock ran out.
bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second, LockWait& wait);
