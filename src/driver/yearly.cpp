#include "yearly.h"

#include <climits>
#include <iostream>

#include "text.h"

namespace {

int yearOf(const DT::date& d) {
  int f[7] = {};
  d.get(f);
  return f[2];
}

// Opens base_year for update and announces it, or writes the failure message.
bool openYear(ddf& set, const std::string& base, int year) {
  const std::string name = base + "_" + NTS<int>(year);
  if (!set.open(name)) {
    std::cerr << "Can not open output file file : " << set.File() << '\n';
    return false;
  }
  std::cout << "DDF for update -> " << name << "\n";
  return true;
}

// Writes sample i of every channel into set, when set has a slot for its date.
void place(ddf& set, const csvdata& data, std::size_t i, int channels) {
  const long slot = slotIndex(set, data.dates[i]);
  if (slot < 0) return;
  for (int j = 1; j <= channels; ++j) {
    const double value = data.values[j - 1][i];
    set.rewrite(j, 1, &value, static_cast<int>(slot));
  }
}

}  // namespace

long slotIndex(const ddf& set, const DT::date& t) {
  const DT::date start = set.Date();
  const long step = set.Sampling();
  if (!(t >= start) || step <= 0) return -1;
  const long slot = static_cast<long>(t - start) / step;
  return slot < set.Length() && slot <= INT_MAX ? slot : -1;
}

bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second) {
  const int firstYear = yearOf(data.dates.front());
  const int lastYear = yearOf(data.dates.back());
  if (!openYear(first, base, firstYear)) return false;
  const bool two = lastYear - firstYear == 1;
  if (two && !openYear(second, base, lastYear)) return false;
  if (lastYear - firstYear > 1) {
    std::cerr << "DT range of CSV file is more than 1 year. \nPlease check CSV file. \nExit ... "
              << '\n';
    return false;
  }
  if (lastYear < firstYear) {
    std::cerr << "Not correct CSV file. \nExit ... " << '\n';
    return false;
  }
  for (std::size_t i = 0; i < data.dates.size(); ++i) {
    place(first, data, i, channels);
    if (two) place(second, data, i, channels);
  }
  return true;
}
