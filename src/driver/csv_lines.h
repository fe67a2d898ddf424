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
#include "stamp.h"

namespace csv {

// The bad line at [line, lineEnd) of reader, number number: described into bad. Out of the
// loop, so that the loop over good lines stays as small as it is.
[[gnu::noinline, gnu::cold]] inline void noteBadLine(const LineReader& reader, const char* line,
                                                     const char* lineEnd, bool hasEnd,
                                                     int channels, const CsvRules& rules,
                                                     long number, bool time, BadLine& bad) {
  const bool cutOff = !hasEnd || (rules.addedEnd >= 0 && reader.offsetOf(lineEnd) == rules.addedEnd);
  bad.number = number;
  bad.time = time;
  describeBadLine(line, static_cast<std::size_t>(lineEnd - line), channels, cutOff, bad);
}

// A bad line left out: counted, and described while few are kept. The first is kept in bad
// as well, for a file that has no good line at all.
[[gnu::noinline, gnu::cold]] inline void skipBadLine(const LineReader& reader, const char* line,
                                                     const char* lineEnd, bool hasEnd,
                                                     int channels, const CsvRules& rules,
                                                     long number, bool time, CsvLoad& out) {
  if (out.skipped.wantsMore()) {
    BadLine bad;
    noteBadLine(reader, line, lineEnd, hasEnd, channels, rules, number, time, bad);
    if (out.skipped.count == 0) out.bad = bad;
    out.skipped.first.push_back(std::move(bad));
  }
  ++out.skipped.count;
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
      const char* const line = p;
      ++number;
      if (firstLine) {
        firstLine = false;
        sink.first(static_cast<std::size_t>(lineEnd - p));
      }
      LineKind kind =
          after ? LineKind::sample : scanLine(p, lineEnd - p, channels, stamp, values);
      p = nl ? nl + 1 : end;
      DT::date date;
      if (kind == LineKind::sample && !dates.get(stamp, date)) kind = LineKind::time_error;
      switch (kind) {
        case LineKind::skipped:
          continue;
        case LineKind::time_error:
        case LineKind::data_error: {
          const bool time = kind == LineKind::time_error;
          if (rules.skipBad) {
            skipBadLine(reader, line, lineEnd, nl != nullptr, channels, rules, number, time, out);
            continue;
          }
          out.status = time ? CsvLoad::time_error : CsvLoad::data_error;
          out.line = number;
          noteBadLine(reader, line, lineEnd, nl != nullptr, channels, rules, number, time, out.bad);
          return out;
        }
        case LineKind::sample:
          break;
      }
      if (!sink.take(date, values)) {
        out.status = CsvLoad::too_big;
        out.line = number;
        return out;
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
  return out;
}

}  // namespace csv
