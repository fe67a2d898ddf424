// Placing the samples of a logger CSV file into the yearly DDF data sets.
#pragma once

#include <string>

#include "csv_read.h"
#include "ddf.h"
#include "locks.h"

// Opens the data set of the first sample's year (base + "_" + year) into first and, when the
// last sample falls in the next year, that year's into second, and writes every sample of
// channels 1..channels into each data set whose slots hold it. Returns false after writing
// the message of a stop (a data set that cannot be opened, years out of order or more than
// one apart); no sample has been written then. The data sets stay open: closing them writes
// their headers back.
bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second);
// The same, waiting for the data sets' locks as wait allows (a run shares one LockWait over
// all its locks). A stop also comes when the two data sets share a file, or one of them shares
// a file with the data set of the year before or after the run's (the message names both and
// the file), and when the wait for a lock ran out.
bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second, LockWait& wait);
