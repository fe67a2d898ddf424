// The line loop shared by every reader of a logger CSV file: each line of a LineReader
// scanned, counted and either passed over, stopped at, or handed to a sink as a sample.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "csv_bad_line.h"
#include "csv_read.h"
#include "csv_scan.h"
#include "line_reader.h"
#include "dt/stamp.h"

namespace csv {

// The bad line [line, lineEnd) of reader, number number, which had a line end unless it is
// the file's last: left out into out.skipped with rules.skipBad (true: the scan goes on), else
// described into out as the line that stops the scan (false). Out of the loop, so that the
// loop over good lines stays as small as it is.
[[gnu::noinline, gnu::cold]] inline bool badLine(const LineReader& reader, const char* line,
                                                 const char* lineEnd, bool hasEnd, int channels,
                                                 const CsvRules& rules, long number, bool time,
                                                 CsvLoad& out) {
  const std::int64_t added = rules.addedEnd >= 0 ? rules.addedEnd : reader.addedEnd();
  const bool cutOff = !hasEnd || (added >= 0 && reader.offsetOf(lineEnd) == added);
  const auto describe = [&](BadLine& bad) {
    bad.number = number;
    bad.time = time;
    describeBadLine(line, static_cast<std::size_t>(lineEnd - line), channels, cutOff, bad);
  };
  if (!rules.skipBad) {
    out.status = time ? CsvLoad::time_error : CsvLoad::data_error;
    out.line = number;
    describe(out.bad);
    return false;
  }
  // The first few are described; the first is kept in bad as well, for a file that has no
  // good line at all.
  if (out.skipped.wantsMore()) {
    out.skipped.first.emplace_back();
    describe(out.skipped.first.back());
    if (out.skipped.count == 0) out.bad = out.skipped.first.back();
  }
  ++out.skipped.count;
  return true;
}

// Scans the lines of reader that start before the file offset limit, counting each one in
// number. sink.first(length) is called with the length of the first line, sink.take(date,
// values) with every sample. The outcome, with number as its line: ready at the end of the
// lines asked for, time_error or data_error at a bad line (number counts it; bad describes
// it), too_few for a read error, too_big when take refused a sample (which stops the loop).
// With rules.skipBad a bad line is left out instead (out.skipped) and the scan goes on. The
// sample count is the caller's to judge.
template <class Sink>
CsvLoad scanLines(LineReader& reader, int channels, std::int64_t limit, long& number,
                  Sink& sink, const CsvRules& rules = {}) {
  const char* begin;
  const char* end;
  Stamp stamp;
  DT::StampDates dates;
  double values[max_channels];
  bool firstLine = number == 0;
  CsvLoad out{CsvLoad::ready, 0};
  while (reader.block(begin, end)) {
    const bool whole = end[-1] == '\n';  // else the file's last line or a cut one, alone
    const char* p = begin;
    // Lines that start at stop or later belong to the next part of the file.
    const std::int64_t left = limit - reader.offsetOf(p);
    const char* const stop = left < end - p ? p + (left > 0 ? left : 0) : end;
    while (p < stop) {
      // The logger's own lines are read in place, their line end found after the values;
      // any other line is found first and read in full.
      const char* after = whole ? scanLoggerLine(p, end, channels, stamp, values) : nullptr;
      const char* from = after ? after : p;
      const char* nl = static_cast<const char*>(std::memchr(from, '\n', end - from));
      const char* lineEnd = nl ? nl : end;
      ++number;
      if (firstLine) {
        firstLine = false;
        sink.first(static_cast<std::size_t>(lineEnd - p));
      }
      const LineKind kind =
          after ? LineKind::sample : scanLine(p, lineEnd - p, channels, stamp, values);
      const char* const line = p;
      p = nl ? nl + 1 : end;
      DT::date date;
      if (kind == LineKind::sample && dates.get(stamp, date)) {
        if (!sink.take(date, values)) {
          out.status = CsvLoad::too_big;
          out.line = number;
          return out;
        }
      } else if (kind != LineKind::skipped &&
                 !badLine(reader, line, lineEnd, nl != nullptr, channels, rules, number,
                          kind != LineKind::data_error, out)) {
        return out;  // a bad time stamp: time_error, also when it gives no date
      }
    }
    if (stop != end) {
      out.line = number;
      return out;
    }
  }
  // None of an unreadable file is used.
  out.status = reader.failed() ? CsvLoad::too_few : CsvLoad::ready;
  out.line = number;
  out.sysError = reader.error();
  out.readFailed = reader.failed();
  return out;
}

}  // namespace csv
