// Placing the samples of a logger CSV file into the yearly DDF data sets.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

#include "csv_read.h"
#include "ddf/ddf.h"
#include "locks.h"

// Every updateYearly makes sure, before any sample is placed, that each data set a sample has
// a slot in has every channel 1..channels: a run that would miss one stops with the message
// and status of a failed write, and no data file is touched.
//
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
// The same for the latest CSV file of a run. When it was read in blocks, each data set in
// turn takes the samples of the blocks the check held, then those of the other blocks, read
// again block by block, so that every data set receives the same writes in the same order as
// from the samples held whole. A file that no longer reads as it did stops the run with a
// message after the samples written so far.
bool updateYearly(const std::string& base, CsvInput& input, int channels, ddf& first,
                  ddf& second, LockWait& wait);

// The data set of base (every base_Y.ddf in its folder, Y a year in decimal) that path is a
// file of (header, lock file or data file, by path or as the same file): owner, "" when none.
// 0, or the errno of a folder, header or file that could not be looked at (failedPath).
int dataSetHolding(const std::string& base, const std::string& path, std::string& owner,
                   std::string& failedPath);

// The cause of a run's write to a channel that set does not have, after "status 2": the
// channels it has and the count the run asked for.
std::string missingChannelCause(const iddf& set, int channels);

// Steps of updateYearly, for samples that are not all held at once.
// Opens the data sets of the years of firstDate and lastDate and makes every test of
// updateYearly before the first sample is written but the channels'; false after the message
// of a stop.
bool openYearly(const std::string& base, const DT::date& firstDate, const DT::date& lastDate,
                ddf& first, ddf& second, LockWait& wait);
// Writes every sample of data that has a slot in set, channels 1..channels, in file order.
void placeAll(ddf& set, const csvdata& data, int channels);
void placeAll(ddf& set, const SampleColumns& samples, int channels);

// The data files of the run's data sets synced (chan::sync) on threads of their own, one per
// data file, from the end of the placing on, while the main thread waits for the archive's
// sync: so every data file is on disk before the DT log is written, and the syncs wait for
// the disk together. A failure stays in its channel, and the data set's close tells it. Where
// no thread can be had, the files the threads did not take have their write-back started
// (chan::startSync) and wait() syncs them.
class DataSyncs {
 public:
  DataSyncs() = default;
  DataSyncs(const DataSyncs&) = delete;
  DataSyncs& operator=(const DataSyncs&) = delete;
  ~DataSyncs() { wait(); }
  // Starts syncing every data file of first and second (those not closed) that is open.
  void start(ddf& first, ddf& second);
  // Returns once every data file started is synced (or failed to be).
  void wait();

 private:
  static void* syncOne(void* c);
  std::vector<chan*> left_;  // no thread taken: synced by wait()
  std::vector<pthread_t> threads_;
};

