// A station's files in a scratch folder: the latest CSV and the long archive in in/ and out/,
// the yearly data set ST_2025 in ddf/ (its own folder, so that a fault can be put on it alone),
// and the bytes that a clean run must leave behind, worked out here from the file formats.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace hardening {

struct Station {
  // Channel 1 "f4" with a full window of windowLength undefined samples on disk; channel 2
  // "u2" with an empty window (its data file grows as samples arrive). The data set starts at
  // 05.03.2025 00:00:00 with one-second sampling; the CSV holds samples one second apart
  // from 05.03.2025 at startSecond.
  Station(long samples, int windowLength, long startSecond = 0, const std::string& comment = "");

  TempDir tmp;
  std::string dataDir, name, headerPath;  // ddf/, ddf/ST_2025, ddf/ST_2025.ddf
  std::string csvPath, archivePath, dtLogPath;
  std::string csv;            // the latest CSV file's bytes
  std::string archiveBefore;  // what the archive holds before the run
  std::string headerBefore;
  long samples, startSecond;
  int windowLength;

  std::vector<std::string> args() const;
  // The converter on these files, under a file-size limit in bytes and a SIGKILL after
  // killAfterUs microseconds where given (-1: none).
  ProcessResult run(long fileSizeLimit = -1, long killAfterUs = -1) const {
    ProcessOptions o;
    o.fileSizeLimit = fileSizeLimit;
    o.killAfterUs = killAfterUs;
    return runProcess(TARVIMOX_BINARY, args(), o);
  }

  std::string dataPath(int channel) const { return name + "." + std::to_string(channel); }
  // Header and data files after a clean run, and the DT log line.
  std::string headerAfter() const;
  std::string dataAfter(int channel) const;
  std::string dataBefore(int channel) const;
  std::string dtLogAfter() const;
  // Puts every file back as it was before the run (the archive and the data set).
  void reset() const;

 private:
  std::string comment_;
};

// The names in the data set folder that are not the data set's own files.
std::vector<std::string> strayFiles(const Station& s);

}  // namespace hardening
