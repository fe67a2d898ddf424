#include "csv_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "csv_scan.h"
#include "line_reader.h"
#include "stamp.h"
#include "fileio.h"

namespace {

// Sample count for a file of size bytes, from a typical line: a 23-byte time stamp and
// marker, and about 9 bytes per value group.
std::size_t estimate(off_t size, int channels) {
  return size > 0 ? static_cast<std::size_t>(size) / (25 + 9 * channels) + 1 : 0;
}

}  // namespace

CsvLoad loadCsv(const std::string& path, int channels, csvdata& data) {
  data.dates.clear();
  data.values.assign(channels, {});
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) return {CsvLoad::too_few, 0};
  struct stat st;
  if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::size_t n = estimate(st.st_size, channels);
    data.dates.reserve(n);
    for (auto& v : data.values) v.reserve(n);
  }

  LineReader reader(file.get());
  const char* line;
  std::size_t size;
  long number = 0;
  csv::Stamp stamp;
  double values[csv::max_channels];
  while (reader.next(line, size)) {
    ++number;
    switch (csv::scanLine(line, size, channels, stamp, values)) {
      case csv::LineKind::skipped:
        continue;
      case csv::LineKind::time_error:
        return {CsvLoad::time_error, number};
      case csv::LineKind::data_error:
        return {CsvLoad::data_error, number};
      case csv::LineKind::sample:
        break;
    }
    DT::date date;
    if (!csv::stampDate(stamp, date)) return {CsvLoad::time_error, number};
    data.dates.push_back(date);
    for (int k = 0; k < channels; ++k) data.values[k].push_back(values[k]);
  }
  // A read error makes the file unreadable as a whole: none of it is used.
  if (reader.failed() || data.dates.size() < min_samples) return {CsvLoad::too_few, number};
  return {CsvLoad::ready, number};
}

bool readCsv(const std::string& path, int channels, csvdata& data) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  const CsvLoad r = loadCsv(path, channels, data);
  switch (r.status) {
    case CsvLoad::time_error:
      std::cerr << "Time reading error! Line: " << r.line << '\n';
      return false;
    case CsvLoad::data_error:
      std::cerr << "Data reading error! Line: " << r.line << '\n';
      return false;
    case CsvLoad::too_few:
      std::cerr << "Error. Not enought data!\n";
      return false;
    case CsvLoad::ready:
      break;
  }
  std::cout << "DT range of CSV file -> " << data.dates.front().getstr(3) << " --- "
            << data.dates.back().getstr(3) << '\n';
  std::cerr << "The number of samples: " << data.dates.size() << '\n';
  return true;
}
