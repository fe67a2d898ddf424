// The reader of a logger CSV file: its samples, in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dt/dts.h"
#include "held_samples.h"
#include "io/fd.h"

class ArrivingBytes;

// The samples of one logger CSV file. values[k] holds channel k+1; every list in values
// has as many entries as dates.
struct csvdata {
  std::vector<DT::date> dates;
  std::vector<std::vector<double>> values;
};

// A line the reader cannot take, in words for the person who has to mend it.
struct BadLine {
  long number = 0;      // from 1, in the whole file
  bool time = false;    // the time stamp or the marker is wrong, else a value
  bool cutOff = false;  // the file's last line, which had no line end
  std::string text;     // the line, control bytes escaped, cut to 80 characters
  std::string reason;   // what is wrong: which field, what was found
};

// The bad lines a reading left out (TARVIMOX_BAD_LINES=skip): how many, and the first few.
struct SkippedLines {
  static constexpr std::size_t kept = 10;
  long count = 0;
  std::vector<BadLine> first;  // the first `kept` of them, in file order

  bool wantsMore() const { return first.size() < kept; }
  // Adds the lines that a later part of the file left out, its numbers counted from lines.
  void add(const SkippedLines& later, long lines);
};

// How a reading treats the lines it cannot take.
struct CsvRules {
  bool skipBad = false;  // leave them out and go on, instead of stopping at the first
  // The file offset of a line end that the file itself did not have (the append gives the
  // archived copy one), or -1: the line it ends is the file's last, cut off.
  std::int64_t addedEnd = -1;
};

// Outcome of loading a CSV file. line is the number (from 1) of the line that stopped it.
// too_big: the samples do not fit the budget they were to be held in (loadCsv with a limit).
struct CsvLoad {
  enum Status { ready, time_error, data_error, too_few, too_big } status;
  long line;
  int sysError;      // too_few: the errno of the open or the read that failed, 0 for none
  bool readFailed = false;  // too_few: the file opened, a read failed
  BadLine bad;       // time_error, data_error: the line that stopped the reading
  SkippedLines skipped;

  CsvLoad(Status status = ready, long line = 0, int sysError = 0, bool readFailed = false)
      : status(status), line(line), sysError(sysError), readFailed(readFailed) {}
};

// With CsvRules::skipBad a file that has bad lines but no sample at all stops at its first bad
// line as without it.

// Fewest samples a run goes on with.
constexpr std::size_t min_samples = 8;

// Loads the file at path for channels (1..6) channels into data, which is cleared first.
// Stops at the first bad line. A file that cannot be opened or read gives too_few, as do
// fewer than min_samples samples. Writes nothing to the console.
CsvLoad loadCsv(const std::string& path, int channels, csvdata& data, const CsvRules& rules = {});
// The same from the open file fd, holding at most maxSamples samples: a file with more
// gives too_big, known from its size and first line where that is enough, else as soon as
// one sample more is read.
CsvLoad loadCsv(int fd, int channels, csvdata& data, std::size_t maxSamples,
                const CsvRules& rules = {});

// The memory that a run may hold samples in, in bytes: the environment variable
// TARVIMOX_READ_BUDGET (a number of bytes with an optional K, M or G for KiB, MiB, GiB),
// else default_read_budget. A value that is not such a number is left aside, with a warning
// on standard error when warn.
constexpr std::size_t default_read_budget = std::size_t{32} << 20;
std::size_t readBudget(bool warn = true);

// Whether bad lines are left out: the environment variable TARVIMOX_BAD_LINES is exactly
// "skip". Any other value, or none, keeps the stop at the first bad line.
bool skipBadLines();

// The latest CSV file of a run. A regular file is checked in blocks (see csv_blocks.h), on
// worker threads, each line parsed once: the samples of the first blocks are held as long as
// they fit half the budget (the other half is the blocks being read). When that is every
// block, the file is whole and read no more; otherwise the open file is kept with what the
// run needs before writing (the count, the first and last dates), and the blocks not held are
// read again as they are written. A file that is not regular, or empty, is read on this
// thread into data.
struct CsvInput {
  bool whole = true;     // every sample is held: in data, or in held
  bool inBlocks = false;  // read in blocks: the samples of held, then the blocks after them
  csvdata data;          // every sample, when not inBlocks
  std::vector<HeldSamples> held;  // the samples of the first held.size() blocks, when inBlocks

  // When inBlocks:
  io::UniqueFd file;  // open when not whole
  bool copy = false;      // file is the archive, the bytes this run's copy in it
  std::int64_t base = 0;  // where the bytes begin in file
  std::int64_t size = 0;  // the bytes read; the second reading reads the same
  std::int64_t planned = 0;  // the size the blocks of both readings were planned for
  // While a check reads a copy that is still being made: its bytes as they arrive.
  const ArrivingBytes* arriving = nullptr;
  long lines = 0;
  std::size_t samples = 0;
  DT::date first, last;
  int channels = 0;
  std::size_t budget = 0;
  CsvRules rules;  // the second reading leaves out the lines the first one left out
  std::vector<std::uint64_t> blockHashes;  // CsvBlock::hash of every block the check read

  std::size_t count() const { return inBlocks ? samples : data.dates.size(); }
  const DT::date& firstDate() const { return inBlocks ? first : data.dates.front(); }
  const DT::date& lastDate() const { return inBlocks ? last : data.dates.back(); }
};

// Reads the file at path into input, within budget bytes of samples: first as loadCsv does;
// when the samples do not fit, every line is checked in blocks (see csv_blocks.h) and the
// file kept open for a second reading. Writes nothing to the console.
CsvLoad loadCsv(const std::string& path, int channels, CsvInput& input, std::size_t budget,
                const CsvRules& rules = {});

// The same for the bytes [base, base + size) of the regular file fd: the latest CSV file as
// this run's append put it into the archive, which the archive's lock keeps still, so that
// both readings read what was appended. fd stays the caller's (input holds a duplicate).
CsvLoad loadCsv(int fd, std::int64_t base, std::int64_t size, int channels, CsvInput& input,
                std::size_t budget, const CsvRules& rules = {});

// The same for the copy of the latest file that this run's append is still making in fd from
// base on: its bytes are checked as they arrive, in blocks planned for expected bytes, and
// input.size and input.rules.addedEnd are known once they have all arrived. A copy that fails
// gives too_few (ECANCELED) or a stop at a line; the caller then reads the latest file itself.
CsvLoad loadCsv(int fd, std::int64_t base, const ArrivingBytes& arriving, std::int64_t expected,
                int channels, CsvInput& input, std::size_t budget, const CsvRules& rules = {});

// loadCsv with the console report: "Reading CSV -> " first, then either the error of the
// line that stopped it with its cause, or the date range (standard output), the sample count
// and the lines left out (standard error). True when the samples are ready. Bad lines are left
// out as skipBadLines() says.
bool readCsv(const std::string& path, int channels, csvdata& data);
bool readCsv(const std::string& path, int channels, CsvInput& input);
// The report of readCsv for a reading already made (the check of the copy in the archive,
// archivePath, loadCsv of the arriving bytes): r its outcome, input its samples.
bool toldCsv(const std::string& path, const CsvLoad& r, const CsvInput& input,
             const std::string& archivePath);
