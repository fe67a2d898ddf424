#include "csv_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "arriving_bytes.h"
#include "csv_bad_line.h"
#include "csv_blocks.h"
#include "csv_lines.h"

namespace {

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

// A reading that went to the end is ready only with enough samples. One that left bad lines
// out and kept no sample at all stops at the first of them, as it would have without leaving
// any out.
CsvLoad enough(CsvLoad r, std::size_t samples) {
  if (r.status != CsvLoad::ready) return r;
  if (samples == 0 && r.skipped.count > 0) {
    r.status = r.bad.time ? CsvLoad::time_error : CsvLoad::data_error;
    r.line = r.bad.number;
    r.skipped = SkippedLines{};
  } else if (samples < min_samples) {
    r.status = CsvLoad::too_few;
  }
  return r;
}

// Every line of the file checked in blocks, each parsed once: the count and the ends, the hash
// of every block, and the samples of the first blocks as long as they fit the held budget.
CsvLoad checkInBlocks(CsvInput& in, int channels) {
  in.inBlocks = true;
  in.whole = false;
  in.data = csvdata{};
  in.held.clear();
  // A whole file as it is now, should it have grown meanwhile; a copy in the archive stays.
  if (!in.copy) in.size = regularSize(in.file.get());
  in.planned = in.size;
  in.channels = channels;
  in.lines = 0;
  in.samples = 0;
  in.blockHashes.clear();
  CsvLoad result{CsvLoad::ready, 0};
  const BlockPlan plan = readingPlan(in);
  const std::size_t perSample = HeldSamples::bytesPerSample(channels);
  std::size_t heldBytes = 0;
  std::atomic<bool> holding{true};
  BlockRange range;
  range.keepWhile = &holding;
  range.arriving = in.arriving;
  forEachBlock(in.file.get(), in.size, channels, true, plan, [&](CsvBlock& b) {
    if (b.status != CsvLoad::ready) {
      result.status = b.status;
      result.line = in.lines + b.lines;
      result.sysError = b.sysError;
      result.readFailed = b.sysError != 0;
      result.bad = std::move(b.bad);
      result.bad.number += in.lines;
      return false;
    }
    if (result.skipped.count == 0 && b.skipped.count > 0) {
      result.bad = b.skipped.first.front();
      result.bad.number += in.lines;
    }
    result.skipped.add(b.skipped, in.lines);
    in.lines += b.lines;
    in.blockHashes.push_back(b.hash);
    if (b.samples > 0) {
      if (in.samples == 0) in.first = b.first;
      in.last = b.last;
      in.samples += b.samples;
    }
    // Held in file order while they fit; a block begun before holding ended has its samples
    // but is not held either.
    if (holding.load(std::memory_order_relaxed) && in.held.size() + 1 == in.blockHashes.size() &&
        heldBytes + b.samples * perSample <= heldBudget(in)) {
      in.held.push_back(std::move(b.held));  // its room untouched past the samples costs nothing
      heldBytes += b.samples * perSample;
    } else {
      holding.store(false, std::memory_order_relaxed);
    }
    return true;
  }, in.base, in.rules, range);
  if (result.status != CsvLoad::ready) return result;
  if (in.arriving != nullptr) {
    // The reading went to the end of the bytes, so they have all arrived.
    const ArrivingBytes::State there = in.arriving->now();
    in.size = there.end - in.base;
    in.rules.addedEnd = there.addedEnd;
    in.arriving = nullptr;
  }
  result.line = in.lines;
  in.whole = in.held.size() == in.blockHashes.size();
  if (in.whole) in.file.close();  // nothing is read again
  return enough(std::move(result), in.samples);
}

// The samples of the bytes [base, base + size) of fd, or of the whole file (size < 0).
CsvLoad loadRange(int fd, std::int64_t base, std::int64_t size, int channels, csvdata& data,
                  std::size_t maxSamples, const CsvRules& rules) {
  data.dates.clear();
  data.values.assign(channels, {});
  const std::unique_ptr<LineReader> reading =
      size >= 0 ? std::make_unique<LineReader>(fd, base, base + size, std::size_t{1} << 20)
                : std::make_unique<LineReader>(fd);
  LineReader& reader = *reading;
  Store sink{data, channels, size >= 0 ? static_cast<off_t>(size) : regularSize(fd), maxSamples};
  long number = 0;
  CsvLoad r = csv::scanLines(reader, channels, INT64_MAX, number, sink, rules);
  return enough(std::move(r), data.dates.size());
}

// A file with bytes is checked in blocks (it can be read a second time); anything else is
// read here and held whole.
CsvLoad loadInput(CsvInput& in, int channels) {
  if (in.size > 0) return checkInBlocks(in, channels);
  in.inBlocks = false;
  in.held.clear();
  CsvLoad r = in.copy
                  ? loadRange(in.file.get(), in.base, in.size, channels, in.data, static_cast<std::size_t>(-1), in.rules)
                  : loadRange(in.file.get(), 0, -1, channels, in.data, static_cast<std::size_t>(-1), in.rules);
  in.file.close();
  return r;
}

// No samples and too_few with the system's reason: the file did not open.
CsvLoad notOpened(csvdata& data, int channels, int error) {
  data.dates.clear();
  data.values.assign(channels, {});
  return {CsvLoad::too_few, 0, error};
}

// The opening every load of a CsvInput shares: in takes the file fd (error the errno of an
// open that failed, fd < 0) and reads the bytes [base, base + size) of it when copy, else the
// whole file.
CsvLoad loadInput(CsvInput& in, int fd, int error, bool copy, std::int64_t base, std::int64_t size,
                  int channels, std::size_t budget, const CsvRules& rules) {
  in.whole = true;
  in.budget = budget;
  in.rules = rules;
  in.file.reset(fd);
  if (!in.file.ok()) return notOpened(in.data, channels, error);
  in.copy = copy;
  in.base = copy ? base : 0;
  in.size = copy ? size : regularSize(in.file.get());
  return loadInput(in, channels);
}

}  // namespace

void SkippedLines::add(const SkippedLines& later, long lines) {
  count += later.count;
  for (const BadLine& b : later.first) {
    if (!wantsMore()) break;
    first.push_back(b);
    first.back().number += lines;
  }
}

CsvLoad loadCsv(int fd, int channels, csvdata& data, std::size_t maxSamples,
                const CsvRules& rules) {
  return loadRange(fd, 0, -1, channels, data, maxSamples, rules);
}

CsvLoad loadCsv(const std::string& path, int channels, csvdata& data, const CsvRules& rules) {
  io::UniqueFd file;
  if (const int e = io::openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, file))
    return notOpened(data, channels, e);
  return loadCsv(file.get(), channels, data, static_cast<std::size_t>(-1), rules);
}

CsvLoad loadCsv(const std::string& path, int channels, CsvInput& in, std::size_t budget,
                const CsvRules& rules) {
  io::UniqueFd fd;
  const int e = io::openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd);
  return loadInput(in, fd.release(), e, false, 0, -1, channels, budget, rules);
}

CsvLoad loadCsv(int fd, std::int64_t base, std::int64_t size, int channels, CsvInput& in,
                std::size_t budget, const CsvRules& rules) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return loadInput(in, copy, errno, true, base, size, channels, budget, rules);
}

CsvLoad loadCsv(int fd, std::int64_t base, const ArrivingBytes& arriving, std::int64_t expected,
                int channels, CsvInput& in, std::size_t budget, const CsvRules& rules) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  in.arriving = &arriving;  // checked in blocks, whatever the size expected
  const CsvLoad r = loadInput(in, copy, errno, true, base, std::max<std::int64_t>(expected, 1), channels,
                              budget, rules);
  in.arriving = nullptr;
  return r;
}

std::size_t readBudget(bool warn) {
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
    if (warn)
      std::cerr << "Warning: TARVIMOX_READ_BUDGET=" << text << " is not a size; using "
                << (default_read_budget >> 20) << "M\n";
    return default_read_budget;
  }
  return static_cast<std::size_t>(n << shift);
}

bool skipBadLines() {
  const char* mode = std::getenv("TARVIMOX_BAD_LINES");
  return mode != nullptr && std::strcmp(mode, "skip") == 0;
}

namespace {

// The line after the error of a bad line: the file, the line, what is wrong with it, and the
// way out.
void reportCause(const BadLine& bad, const std::string& path) {
  std::cerr << "  " << path << ", line " << bad.number << " \"" << bad.text << "\": " << bad.reason
            << "; ";
  const char* mode = std::getenv("TARVIMOX_BAD_LINES");
  if (skipBadLines()) {
    std::cerr << "no line of the file is good, so TARVIMOX_BAD_LINES=skip leaves nothing to "
                 "store\n";
    return;
  }
  if (bad.cutOff)
    std::cerr << "run again once the logger has finished the line";
  else
    std::cerr << "mend or delete the line";
  std::cerr << ", or set TARVIMOX_BAD_LINES=skip to store the other lines";
  if (mode != nullptr)
    std::cerr << " (TARVIMOX_BAD_LINES is \"" << csv::shownText(mode, std::strlen(mode), 20)
              << "\", not skip)";
  std::cerr << '\n';
}

// The lines a reading left out, the first few of them by number and cause.
void reportSkipped(const SkippedLines& skipped) {
  for (const BadLine& b : skipped.first)
    std::cerr << "Skipped line " << b.number << ": " << b.reason << '\n';
  const long more = skipped.count - static_cast<long>(skipped.first.size());
  if (more > 0) std::cerr << "... and " << more << " more line" << (more == 1 ? "" : "s") << " skipped\n";
}

// readFrom: the file a failed read concerned.
bool report(const CsvLoad& r, const std::string& path, const std::string& readFrom) {
  switch (r.status) {
    case CsvLoad::time_error:
      std::cerr << "Time reading error! Line: " << r.line << '\n';
      reportCause(r.bad, path);
      return false;
    case CsvLoad::data_error:
      std::cerr << "Data reading error! Line: " << r.line << '\n';
      reportCause(r.bad, path);
      return false;
    case CsvLoad::too_few:
    case CsvLoad::too_big:
      std::cerr << "Error. Not enought data!\n";
      if (r.sysError != 0)
        std::cerr << "  the latest CSV file could not be " << (r.readFailed ? "read: " : "opened: ")
                  << (r.readFailed ? readFrom : path) << ": " << std::strerror(r.sysError) << '\n';
      reportSkipped(r.skipped);
      return false;
    case CsvLoad::ready:
      break;
  }
  return true;
}

void reportRange(const DT::date& first, const DT::date& last, std::size_t count,
                 const SkippedLines& skipped) {
  std::cout << "DT range of CSV file -> " << first.getstr(3) << " --- " << last.getstr(3)
            << '\n';
  std::cerr << "The number of samples: " << count << '\n';
  reportSkipped(skipped);
}

}  // namespace

bool readCsv(const std::string& path, int channels, csvdata& data) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  const CsvLoad r = loadCsv(path, channels, data, CsvRules{skipBadLines()});
  if (!report(r, path, path)) return false;
  reportRange(data.dates.front(), data.dates.back(), data.dates.size(), r.skipped);
  return true;
}

bool readCsv(const std::string& path, int channels, CsvInput& input) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  const CsvLoad r = loadCsv(path, channels, input, readBudget(), CsvRules{skipBadLines()});
  if (!report(r, path, path)) return false;
  reportRange(input.firstDate(), input.lastDate(), input.count(), r.skipped);
  return true;
}

bool toldCsv(const std::string& path, const CsvLoad& r, const CsvInput& input,
             const std::string& archivePath) {
  std::cout << "Reading CSV -> " << path << "\nPlease wait...\n";
  (void)readBudget();  // its warning, where a reading tells it
  if (!report(r, path, archivePath)) return false;
  reportRange(input.firstDate(), input.lastDate(), input.count(), r.skipped);
  return true;
}
