// Expected console bytes of the tarvimox program, stated here independently of its sources,
// and the helpers that run it in a temporary directory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace expected {

using Files = std::map<std::string, std::string>;

inline const std::string kRule(42, '-');
inline const std::string kBanner = "\x1b[1;49;34m" + kRule +
                            "\ntarvimox, v. 1.1, (c) the tarvimox developers\n"
                            "Last modification: 2026-01-02\n"
                            "Author: the tarvimox developers\n" +
                            kRule + "\x1b[0m\n";
inline const std::string kUsage =
    "\x1b[1;49;34mUsage:\ntarvimox /home/ploxi/part.csv /home/ploxi/LB772 "
    "/home/ploxi/long_772.csv /home/ploxi/dt.log 4\n\x1b[0m";
inline const std::string kArgumentList =
    "  where: \n"
    "  /home/ploxi/part.csv - latest CSV file\n"
    "  /home/ploxi/LB772 - output DDF file\n"
    "  /home/ploxi/long_772.csv - output long CSVfile\n"
    "  /home/ploxi/dt.log - DT of last sample (from LB-480 logger)\n"
    "  4 - number of channels to write into DDF\n";
inline const std::string kNotANumber =
    "\x1b[0;101;30mError, the number of channels must be a number! Exit ...\x1b[0m\n";
inline const std::string kBadCount = "Error. Not correct number of channels [1-6]!\n";
inline const std::string kTooFew = "Error. Not enought data!\n";

inline std::string appendMsg(const std::string& longCsv) {
  return "\x1b[0;44;93mAppend long csv file -> " + longCsv + "\x1b[0m\n";
}
inline std::string readingMsg(const std::string& csv) {
  return "Reading CSV -> " + csv + "\nPlease wait...\n";
}
inline std::string rangeMsg(const std::string& first, const std::string& last) {
  return "DT range of CSV file -> " + first + " --- " + last + "\n";
}
inline std::string logMsg(const std::string& log) {
  return "\x1b[0;44;93mUpdate log DT file -> " + log + "\x1b[0m\n";
}
inline std::string countMsg(int n) { return "The number of samples: " + std::to_string(n) + "\n"; }
inline std::string ddfMsg(const std::string& name) { return "DDF for update -> " + name + "\n"; }

// A yearly data set without channels: every run that reads its year opens it and writes its
// header back, and no sample has a slot in it.
inline std::string emptySet(const std::string& year) {
  return "#ddfTXT0\n[info]\n date{1.1." + year + " 0:0:0}\n file{base_" + year + "}\n[]\n";
}
inline void addEmptySet(const TempDir& dir, const std::string& year = "2025") {
  dir.write("base_" + year + ".ddf", emptySet(year));
}
// The files of a run without the header of the empty data set, which the run rewrites.
inline std::map<std::string, std::string> withoutEmptySet(std::map<std::string, std::string> files,
                                                          const std::string& year = "2025") {
  files.erase("base_" + year + ".ddf");
  return files;
}

// Eight two-channel samples, 05.03.2025 14:07:00.250 to 14:07:07.250.
inline const std::string kEight =
    "2025-03-05T14:07:00.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:01.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:02.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:03.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:04.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:05.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:06.250,G,1.5V,-2V\n"
    "2025-03-05T14:07:07.250,G,1.5V,-2V\n";
inline const std::string kFirst = "05.03.2025 14:07:00.250";
inline const std::string kLast = "05.03.2025 14:07:07.250";

// The messages of a run that reads kEight (or a file with the same range) to the end.
inline std::string successOut(const std::string& first = kFirst, const std::string& last = kLast) {
  return kBanner + appendMsg("long.csv") + readingMsg("part.csv") + rangeMsg(first, last) +
         ddfMsg("base_2025") + logMsg("dt.log");
}

inline ProcessResult run(const TempDir& dir, const std::vector<std::string>& args,
                  long fileSizeLimit = -1) {
  ProcessOptions o;
  o.cwd = dir.path();
  o.fileSizeLimit = fileSizeLimit;
  return runProcess(TARVIMOX_BINARY, args, o);
}

// The two ways a run reads the latest CSV file: held whole in one reading (the default budget
// holds every fixture here), and checked first, then read again block by block as it is
// written (a budget of 64 bytes holds two samples, and makes blocks of 64 bytes).
struct ReadPath {
  const char* name;
  const char* budget;  // TARVIMOX_READ_BUDGET
};
inline const ReadPath kReadPaths[] = {{"held whole", "32M"}, {"read twice", "64"}};

inline ProcessResult run(const TempDir& dir, const std::vector<std::string>& args,
                         const ReadPath& path) {
  ProcessOptions o;
  o.cwd = dir.path();
  o.env = {std::string("TARVIMOX_READ_BUDGET=") + path.budget};
  return runProcess(TARVIMOX_BINARY, args, o);
}

inline std::vector<std::string> standardArgs(const std::string& channels = "2") {
  return {"part.csv", "base", "long.csv", "dt.log", channels};
}

}  // namespace expected
