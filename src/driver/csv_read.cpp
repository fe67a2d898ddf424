#include "csv_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "csv_scan.h"
#include "line_reader.h"
#include "stamp.h"
#include "fd.h"

namespace {

// Room for the samples of a file of size bytes whose first line has length bytes. Lines of
// one file differ by a sign per value at most, so the count assumes channels bytes fewer per
// line; it never passes the count of the shortest possible sample lines, "0-0-0T0:0:0.0,G"
// and ",0V" per channel with their '\n'. Room that is never written costs no memory.
std::size_t estimate(off_t size, std::size_t length, int channels) {
  if (size <= 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(size);
  const std::size_t shortest = 16 + 3 * static_cast<std::size_t>(channels);
  const std::size_t typical = length + 1 > shortest + channels ? length + 1 - channels : shortest;
  return bytes / typical + 16;
}

// The first reservation holds at most this many samples (a month and a half at 1 Hz); a file
// that claims more (a huge or sparse file) has to show it line by line.
constexpr std::size_t firstRoom = 4u << 20;

// More room when the lists are full: as much as the part of the file read so far projects
// for the whole file, at least a quarter more and at most twice as much.
void grow(csvdata& data, long long consumed, off_t fileSize) {
  const std::size_t have = data.dates.size();
  std::size_t want = have * 2 + 1024;
  if (consumed > 0 && fileSize > consumed) {
    const double projected = static_cast<double>(have) * static_cast<double>(fileSize) /
                             static_cast<double>(consumed) * 1.05 + 1024;
    want = std::min(want, static_cast<std::size_t>(projected));
  }
  want = std::max(want, have + have / 4 + 1024);
  data.dates.reserve(want);
  for (auto& v : data.values) v.reserve(want);
}

}  // namespace

CsvLoad loadCsv(const std::string& path, int channels, csvdata& data) {
  data.dates.clear();
  data.values.assign(channels, {});
  const io::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) return {CsvLoad::too_few, 0};
  struct stat st;
  const off_t fileSize =
      ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;

  LineReader reader(file.get());
  const char* begin;
  const char* end;
  long number = 0;
  csv::Stamp stamp;
  csv::StampDates dates;
  double values[csv::max_channels];
  long long before = 0;  // bytes of the blocks before this one
  for (; reader.block(begin, end); before += end - begin) {
    const bool whole = end[-1] == '\n';  // else the file's last line, without '\n'
    for (const char* p = begin; p != end;) {
      // The logger's own lines are read in place, their line end found after the values;
      // any other line is found first and read in full.
      const char* after = whole ? csv::scanLoggerLine(p, end, channels, stamp, values) : nullptr;
      const char* from = after ? after : p;
      const char* nl = static_cast<const char*>(std::memchr(from, '\n', end - from));
      const char* lineEnd = nl ? nl : end;
      if (++number == 1) {
        const std::size_t n = std::min(estimate(fileSize, lineEnd - p, channels), firstRoom);
        data.dates.reserve(n);
        for (auto& v : data.values) v.reserve(n);
      }
      const csv::LineKind kind =
          after ? csv::LineKind::sample : csv::scanLine(p, lineEnd - p, channels, stamp, values);
      p = nl ? nl + 1 : end;
      switch (kind) {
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
      if (!dates.get(stamp, date)) return {CsvLoad::time_error, number};
      if (data.dates.size() == data.dates.capacity()) grow(data, before + (p - begin), fileSize);
      data.dates.push_back(date);
      for (int k = 0; k < channels; ++k) data.values[k].push_back(values[k]);
    }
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
