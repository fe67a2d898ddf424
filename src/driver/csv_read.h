// The reader of a logger CSV file: its samples, in file order.
#pragma once

#include <string>
#include <vector>

#include "dts.h"

// The samples of one logger CSV file. values[k] holds channel k+1; every list in values
// has as many entries as dates.
struct csvdata {
  std::vector<DT::date> dates;
  std::vector<std::vector<double>> values;
};

// Outcome of loading a CSV file. line is the number (from 1) of the line that stopped it.
struct CsvLoad {
  enum Status { ready, time_error, data_error, too_few } status;
  long line;
};

// Fewest samples a run goes on with.
constexpr std::size_t min_samples = 8;

// Loads the file at path for channels (1..6) channels into data, which is cleared first.
// Stops at the first bad line. A file that cannot be opened or read gives too_few, as do
// fewer than min_samples samples. Writes nothing to the console.
CsvLoad loadCsv(const std::string& path, int channels, csvdata& data);

// loadCsv with the console report: "Reading CSV -> " first, then either the error of the
// line that stopped it or the date range (standard output) and the sample count (standard
// error). True when the samples are ready.
bool readCsv(const std::string& path, int channels, csvdata& data);
