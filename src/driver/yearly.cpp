#include "yearly.h"

#include <climits>
#include <iostream>
#include <vector>

#include "durable.h"
#include "text.h"

namespace {

int yearOf(const DT::date& d) {
  int f[7] = {};
  d.get(f);
  return f[2];
}

// Opens base_year for update and announces it, or writes the failure message.
bool openYear(ddf& set, const std::string& base, int year, LockWait& wait) {
  const std::string name = base + "_" + NTS<int>(year);
  if (!wait.openDataSet(set, name)) {
    if (!wait.timedOut()) std::cerr << "Can not open output file file : " << set.File() << '\n';
    return false;
  }
  std::cout << "DDF for update -> " << name << "\n";
  return true;
}

// The files of a data set: its header and its channels' data files.
std::vector<std::string> filesOf(const iddf& set) {
  std::vector<std::string> files{set.File() + iddf::ext};
  for (int i = 0; i < set.Channels(); ++i) files.push_back(set.Chan(i)->Path());
  return files;
}

// Two data sets that share a file (a header copied from the year before with its channel
// files left as they were) would overwrite each other's samples. Writes the message and
// returns false when they do.
bool separateFiles(const iddf& first, const iddf& second) {
  for (const std::string& a : filesOf(first)) {
    for (const std::string& b : filesOf(second)) {
      if (a == b || io::sameFile(a, b)) {
        std::cerr << "Data sets " << first.File() << " and " << second.File()
                  << " share the file " << b << "\nExit ... \n";
        return false;
      }
    }
  }
  return true;
}

// Writes samples i .. i + n - 1 into the slots slot .. slot + n - 1, channel after channel.
void writeRun(ddf& set, const csvdata& data, std::size_t i, int n, long slot, int channels) {
  for (int j = 1; j <= channels; ++j)
    set.rewrite(j, n, &data.values[j - 1][i], static_cast<int>(slot));
}

// Writes every sample that has a slot in set. Samples in consecutive slots go in one write
// per channel; each channel has its own file, so the bytes are those of one write per value.
// A data set that lacks one of the channels takes one sample at a time, so that its writes
// stop exactly at the first value of the missing channel.
void placeAll(ddf& set, const csvdata& data, int channels) {
  bool runs = true;
  for (int j = 1; j <= channels; ++j) runs = runs && set.lchan(j) >= 0;
  const Slots slots(set);
  const std::size_t count = data.dates.size();
  for (std::size_t i = 0; i < count;) {
    const long slot = slots.of(data.dates[i]);
    std::size_t n = 1;
    if (slot >= 0) {
      while (runs && i + n < count && n < INT_MAX &&
             slots.of(data.dates[i + n]) == slot + static_cast<long>(n))
        ++n;
      writeRun(set, data, i, static_cast<int>(n), slot, channels);
    }
    i += n;
  }
}

}  // namespace

long slotIndex(const ddf& set, const DT::date& t) { return Slots(set).of(t); }

bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second) {
  LockWait wait;
  return updateYearly(base, data, channels, first, second, wait);
}

bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second, LockWait& wait) {
  const int firstYear = yearOf(data.dates.front());
  const int lastYear = yearOf(data.dates.back());
  if (!openYear(first, base, firstYear, wait)) return false;
  const bool two = lastYear - firstYear == 1;
  if (two && !openYear(second, base, lastYear, wait)) return false;
  if (lastYear - firstYear > 1) {
    std::cerr << "DT range of CSV file is more than 1 year. \nPlease check CSV file. \nExit ... "
              << '\n';
    return false;
  }
  if (lastYear < firstYear) {
    std::cerr << "Not correct CSV file. \nExit ... " << '\n';
    return false;
  }
  if (two && !separateFiles(first, second)) return false;
  // The years next to those of the run, when their data sets exist, must not share a file
  // either: a header copied from last year's would have this run overwrite last year.
  for (int y : {firstYear - 1, (two ? lastYear : firstYear) + 1}) {
    iddf neighbour;
    if (!neighbour.open(base + "_" + NTS<int>(y))) continue;
    const ddf& mine = y < firstYear ? first : (two ? second : first);
    if (!separateFiles(neighbour, mine)) return false;
  }
  // The two data sets have no file in common, so each can take all its samples in turn.
  placeAll(first, data, channels);
  if (two) placeAll(second, data, channels);
  // The data files are synced when the data sets are closed, after the DT log is written;
  // starting their writes now lets the disk work meanwhile.
  for (ddf* set : {&first, &second})
    for (int i = 0; i < set->Channels(); ++i) set->Chan(i)->startSync();
  return true;
}
