// Placing the samples of a logger CSV file into the yearly DDF data sets.
#pragma once

#include <string>

#include "csv_read.h"
#include "ddf.h"

// Steps of updateYearly, for samples that are not all held at once.
// Opens the data set of the year of first (base + "_" + year) into firstSet and, when last
// falls in the next year, that year's into secondSet. Returns false after the message of a
// stop (a data set that cannot be opened, years out of order or more than one apart).
bool openYearly(const std::string& base, const DT::date& first, const DT::date& last,
                ddf& firstSet, ddf& secondSet);
// Writes every sample of data that has a slot in set, channels 1..channels, in file order.
void placeAll(ddf& set, const csvdata& data, int channels);
// Starts writing back the data files of both data sets (see updateYearly).
void startSyncs(ddf& first, ddf& second);

// Opens the data set of the first sample's year (base + "_" + year) into first and, when the
// last sample falls in the next year, that year's into second, and writes every sample of
// channels 1..channels into each data set whose slots hold it. Returns false after writing
// the message of a stop (a data set that cannot be opened, years out of order or more than
// one apart); no sample has been written then. The data sets stay open: closing them writes
// their headers back.
bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second);
// The same for the latest CSV file of a run. When its samples are not held whole they are read
// again in blocks and written block by block, for each data set in turn, so that every data
// set receives the same writes in the same order as from the samples held whole. A file that
// no longer reads as it did stops the run with a message after the samples written so far.
bool updateYearly(const std::string& base, CsvInput& input, int channels, ddf& first,
                  ddf& second);
