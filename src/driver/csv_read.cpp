#include "csv_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "csv_blocks.h"
#include "csv_lines.h"

namespace {

constexpr std::size_t hold_with_workers = std::size_t{8} << 20;

// Room for the samples of a file of size bytes whose first line has length bytes. Lines of
// one file differ by a sign per value at most, so the count assumes channels bytes fewer per
// line; it never passes the count of the shortest possible sample lines with their '\n'.
// Room that is never written costs no memory.
std::size_t estimate(off_t size, std::size_t length, int channels) {
  if (size <= 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(size);
  const std::size_t shortest = csv::shortestSampleLine(channels) + 1;
  const std::size_t typical = length + 1 > shortest + channels ? length + 1 - channels : shortest;
  return bytes / typical + 16;
}

off_t regularSize(int fd) {
  struct stat st;
  return io::statFd(fd, st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

// Every sample into data, at most max of them.
struct Store {
  csvdata& data;
  int channels;
  off_t size;
  std::size_t max;
  bool tooBig = false;

  void first(std::size_t length) {
    const std::size_t n = estimate(size, length, channels);
    if (n > 16 && n - 16 > max) {
      tooBig = true;  // known at once: no need to read further
      return;
    }
    reserve(n < max ? n : max);
  }
  void reserve(std::size_t n) {
    data.dates.reserve(n);
    for (auto& v : data.values) v.reserve(n);
  }
  bool take(const DT::date& date, const double* values) {
    const std::size_t n = data.dates.size();
    if (tooBig || n >= max) return false;
    // Growth stays within max: the lists never take more room than max samples.
    if (n == data.dates.capacity()) reserve(n < max / 2 ? 2 * n + 16 : max);
    data.dates.push_back(date);
    for (int k = 0; k < channels; ++k) data.values[k].push_back(values[k]);
    return true;
  }
};

// A reading that went to the end is ready only with enough samples.
CsvLoad enough(CsvLoad r, std::size_t samples) {
  if (r.status == CsvLoad::ready && samples < min_samples) r.status = CsvLoad::too_few;
  return r;
}

// Every line of the file checked in blocks, keeping only the count and the ends.
CsvLoad checkInBlocks(CsvInput& in, int channels) {
  in.whole = false;
  in.data = csvdata{};
  // A whole file as it is now, should it have grown meanwhile; a copy in the archive stays.
  if (!in.copy) in.size = regularSize(in.file.get());
  in.channels = channels;
  in.lines = 0;
  in.samples = 0;
  in.blockHashes.clear();
  CsvLoad result{CsvLoad::ready, 0};
  const BlockPlan plan = planBlocks(in.size, channels, in.budget);
  forEachBlock(in.file.get(), in.size, channels, false, plan, [&](CsvBlock& b) {
    if (b.status != CsvLoad::ready) {
      result = {b.status, in.lines + b.lines, b.sysError, b.sysError != 0};
      return false;
    }
    in.lines += b.lines;
    in.blockHashes.push_back(b.hash);
    if (b.samples > 0) {
      if (in.samples == 0) in.first = b.first;
      in.last = b.last;
      in.samples += b.samples;
    }
    return true;
  }, in.base);
  if (result.status != CsvLoad::ready) return result;
  return enough({CsvLoad::ready, in.lines}, in.samples);
}

// The samples of the bytes [base, base + size) of fd, or of the whole file (size < 0).
CsvLoad loadRange(int fd, std::int64_t base, std::int64_t size, int channels, csvdata& data,
                  std::size_t maxSamples) {
  data.dates.clear();
  data.values.assign(channels, {});
  const std::unique_ptr<LineReader> reading =
      size >= 0 ? std::make_unique<LineReader>(fd, base, base + size, std::size_t{1} << 20)
                : std::make_unique<LineReader>(fd);
  LineReader& reader = *reading;
  Store sink{data, channels, size >= 0 ? static_cast<off_t>(size) : regularSize(fd), maxSamples};
  long number = 0;
  const CsvLoad r = csv::scanLines(reader, channels, INT64_MAX, number, sink);
  return enough(r, data.dates.size());
}

// Held whole when the samples fit the budget, else checked in blocks for a second reading.
CsvLoad loadInput(CsvInput& in, int channels, std::size_t budget) {
  // Only a regular file can be read a second time; anything else is held whole. With worker
  // threads, checking and reading again in blocks is faster than holding a file whole from
  // about 8 MiB of samples on (two to three days at 1 Hz): the threads share the scan, and
  // fresh memory for the lists costs more than a second reading from the page cache.
  const bool again = in.size > 0;
  const std::size_t perSample = 8 + 8 * static_cast<std::size_t>(channels);
  const std::size_t hold =
      planBlocks(in.size, channels, budget).workers > 0 && budget > hold_with_workers
          ? hold_with_workers
          : budget;
  const std::size_t max = again ? hold / perSample : static_cast<std::size_t>(-1);
  const CsvLoad r = in.copy ? loadRange(in.file.get(), in.base, in.size, channels, in.data, max)
                            : loadRange(in.file.get(), 0, -1, channels, in.data, max);
  if (r.status != CsvLoad::too_big) {
    in.file.close();
    return r;
  }
  return checkInBlocks(in, channels);
}

}  // namespace

CsvLoad loadCsv(int fd, int channels, csvdata& data, std::size_t maxSamples) {
  return loadRange(fd, 0, -1, channels, data, maxSamples);
}

CsvLoad loadCsv(const std::string& path, int channels, csvdata& data) {
  io::UniqueFd file;
  if (const int e = io::openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, file)) {
    data.dates.clear();
    data.values.assign(channels, {});
    return {CsvLoad::too_few, 0, e};
  }
  return loadCsv(file.get(), channels, data, static_cast<std::size_t>(-1));
}

CsvLoad loadCsv(const std::string& path, int channels, CsvInput& in, std::size_t budget) {
  in.whole = true;
  in.budget = budget;
  if (const int e = io::openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, in.file)) {
    in.data.dates.clear();
    in.data.values.assign(channels, {});
    return {CsvLoad::too_few, 0, e};
  }
  in.copy = false;
  in.base = 0;
  in.size = regularSize(in.file.get());
  return loadInput(in, channels, budget);
}

CsvLoad loadCsv(int fd, std::int64_t base, std::int64_t size, int channels, CsvInput& in,
                std::size_t budget) {
  in.whole = true;
  in.budget = budget;
  in.file.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!in.file.ok()) {
    const int e = errno;
    in.data.dates.clear();
    in.data.values.assign(channels, {});
    return {CsvLoad::too_few, 0, e};
  }
  in.copy = true;
  in.base = base;
  in.size = size;
  return loadInput(in, channels, budget);
}

std::size_t readBudget() {
  const char* text = std::getenv("TARVIMOX_READ_BUDGET");
  if (text == nullptr || *text == '\0') return default_read_budget;
  char* end;
  const unsigned long long n = std::strtoull(text, &end, 10);
  unsigned shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift != 0) ++end;
  if (end == text || *end != '\0' || *text < '0' || *text > '9' || n > (~0ull >> (shift + 1))) {
    std::cerr << "Warning: TARVIMOX_READ_BUDGET=" << text << " is not a size; using "
              << (default_read_budget >> 20) << "M\n";
    return default_read_budget;
  }
  return static_cast<std::size_t>(n << shift);
}

namespace {

// readFrom: the file a failed read concerned.
bool report(const CsvLoad& r, const std::string& path, const std::string& readFrom) {
  switch (r.status) {
    case CsvLoad::time_error:
      std::cerr << "Time reading error! Line: " << r.line << '\n';
      return false;
    case CsvLoad::data_error:
      std::cerr << "Data reading error! Line: " << r.line << '\n';
      return false;
    case CsvLoad::too_few:
    case CsvLoad::too_big:
      std::cerr << "Error. Not enought data!\n";
      if (r.sysError != 0)
        std::cerr << "  the latest CSV file could not be " << (r.readFailed ? "read: " : "opened: ")
                  << (r.readFailed ? readFrom : path) << ": " << std::strerror(r.sysError) << '\n';
      return false;
    case CsvLoad::ready:
      break;
  }
  return true;
}

void reportRange(const DT::date& first, const DT::date& last, std::size_t count) {
  std::cout << "DT range of CSV file -> " << first.getstr(3) << " --- " << last.getstr(3)
            << '\n';
  std::cerr << "The number of samples: " << count << '\n';
}

}  // namespace

bool readCsv(const std::string& path, int channels, csvdata& data) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  if (!report(loadCsv(path, channels, data), path, path)) return false;
  reportRange(data.dates.front(), data.dates.back(), data.dates.size());
  return true;
}

bool readCsv(const std::string& path, int channels, CsvInput& input) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  if (!report(loadCsv(path, channels, input, readBudget()), path, path)) return false;
  reportRange(input.firstDate(), input.lastDate(), input.count());
  return true;
}

bool readCsv(const std::string& path, int fd, std::int64_t base, std::int64_t size, int channels,
             CsvInput& input, const std::string& archivePath) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  if (!report(loadCsv(fd, base, size, channels, input, readBudget()), path, archivePath)) return false;
  reportRange(input.firstDate(), input.lastDate(), input.count());
  return true;
}
