// The line loop shared by every reader of a logger CSV file: each line of a LineReader
// scanned, counted and either passed over, stopped at, or handed to a sink as a sample.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "csv_read.h"
#include "csv_scan.h"
#include "line_reader.h"
#include "stamp.h"

namespace csv {

// Scans the lines of reader that start before the file offset limit, counting each one in
// number. sink.first(length) is called with the length of the first line, sink.take(date,
// values) with every sample. The outcome, with number as its line: ready at the end of the
// lines asked for, time_error or data_error at a bad line (number counts it), too_few for a
// read error, too_big when take refused a sample (which stops the loop). The sample count is
// the caller's to judge.
template <class Sink>
CsvLoad scanLines(LineReader& reader, int channels, std::int64_t limit, long& number,
                   Sink& sink) {
  const char* begin;
  const char* end;
  Stamp stamp;
  DT::StampDates dates;
  double values[max_channels];
  bool firstLine = number == 0;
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
      p = nl ? nl + 1 : end;
      switch (kind) {
        case LineKind::skipped:
          continue;
        case LineKind::time_error:
          return {CsvLoad::time_error, number};
        case LineKind::data_error:
          return {CsvLoad::data_error, number};
        case LineKind::sample:
          break;
      }
      DT::date date;
      if (!dates.get(stamp, date)) return {CsvLoad::time_error, number};
      if (!sink.take(date, values)) return {CsvLoad::too_big, number};
    }
    if (stop != end) return {CsvLoad::ready, number};
  }
  // None of an unreadable file is used.
  return {reader.failed() ? CsvLoad::too_few : CsvLoad::ready, number, reader.error(), reader.failed()};
}

}  // namespace csv
