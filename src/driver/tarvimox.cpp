// tarvimox: appends the latest logger CSV file to the long CSV archive, reads its samples,
// writes them into the yearly DDF data sets and records the date of the last sample in the
// DT log.
//
// Exit status: 0 when every step succeeded, 1 when the run stopped on an error or went on
// after a reported failure, 2 when the argument count is wrong. --help, -h and --version as
// the only argument print their text instead of running, with status 0.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "append.h"
#include "console/color.h"
#include "csv_read.h"
#include "dtlog.h"
#include "io/durable.h"
#include "console/info.h"
#include "io/fd.h"
#include "locks.h"
#include "io/paths.h"
#include "text.h"
#include "yearly.h"

namespace {

const std::string ProgVersion = TARVIMOX_PROG_VERSION;
const std::string LastModDate = TARVIMOX_LAST_MOD_DATE;
const std::string Author = TARVIMOX_AUTHOR;

enum Exit { success = 0, failure = 1, usage = 2 };

const char* const usageText =
    "Usage:\n"
    "tarvimox /home/ploxi/part.csv /home/ploxi/LB772 /home/ploxi/long_772.csv "
    "/home/ploxi/dt.log 4\n";

const char* const argumentList =
    "  where: \n"
    "  /home/ploxi/part.csv - latest CSV file\n"
    "  /home/ploxi/LB772 - output DDF file\n"
    "  /home/ploxi/long_772.csv - output long CSVfile\n"
    "  /home/ploxi/dt.log - DT of last sample (from LB-480 logger)\n"
    "  4 - number of channels to write into DDF\n";

const char* const helpText =
    "Usage: tarvimox LATEST_CSV DDF_BASE LONG_CSV DT_LOG CHANNELS\n"
    "\n"
    "Appends LATEST_CSV to LONG_CSV, writes its samples into the yearly DDF data sets and\n"
    "records the date and time of the last sample in DT_LOG. The data sets must exist\n"
    "(ddf create or ddf next-year makes them), unless TARVIMOX_NEW_YEAR=create is set.\n"
    "\n"
    "  LATEST_CSV  the logger's newest CSV file\n"
    "  DDF_BASE    the yearly data sets' name without the year: year Y's is DDF_BASE_Y\n"
    "  LONG_CSV    the long CSV archive, created when missing; LATEST_CSV is added to its end\n"
    "  DT_LOG      replaced by one line, the date and time of the last sample\n"
    "  CHANNELS    how many channels to take from each line, 1 to 6\n"
    "\n"
    "Exit status: 0 every step succeeded, 1 the run stopped on an error or went on after a\n"
    "reported failure, 2 not exactly five arguments.\n"
    "\n"
    "NO_COLOR set to a non-empty value turns the colours off. TARVIMOX_NEW_YEAR=create makes\n"
    "a missing year's data set like last year's. TARVIMOX_BAD_LINES=skip leaves out the lines\n"
    "that would stop the run and names them. See tarvimox(1).\n";

// --help, -h or --version as the only argument: prints the text and gives true.
bool answeredQuery(int argc, char* argv[]) {
  if (argc != 2) return false;
  const char* a = argv[1];
  if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
    std::cout << helpText;
  } else if (std::strcmp(a, "--version") == 0) {
    std::cout << "tarvimox " << ProgVersion << "\nLast modification: " << LastModDate << '\n';
  } else {
    return false;
  }
  std::cout.flush();
  return true;
}

// The arguments of a run, in their command-line order.
struct Arguments {
  std::string latestCsv;
  std::string ddfBase;
  std::string longCsv;
  std::string dtLog;
  std::string channels;
};

std::string blueBold(const std::string& text) {
  return color::paint(text, "Blue", "Default", "Bold", "All");
}

std::string yellowOnBlue(const std::string& text) {
  return color::paint(text, "Light Yellow", "Blue", "Default", "All");
}

// What the run is holding in memory, for the message when memory runs out. Set before each
// step, so that the handler itself needs no memory.
std::string holding = "the arguments";

[[noreturn]] void outOfMemory() {
  static const char lead[] = "Not enough memory to hold ";
  (void)!::write(2, lead, sizeof lead - 1);
  (void)!::write(2, holding.data(), holding.size());
  (void)!::write(2, "\n", 1);
  // No destructor runs: no header is rewritten, the files stay as they are on disk.
  ::_exit(failure);
}

// A failed append is reported and the run goes on. False when the run must stop: the wait
// for the archive's lock ran out, the archive is a file of a data set of the run's base name
// (the append would go into it), or the latest file is no regular file (a FIFO or a device
// could block the run or never end). Nothing is appended then.
bool appendLatest(const Arguments& a, Archive& archive, LockWait& wait, bool& ok) {
  std::cout << yellowOnBlue("Append long csv file -> " + a.longCsv) << '\n';
  ok = false;
  std::string owner, failedPath;
  if (const int e = dataSetHolding(a.ddfBase, a.longCsv, owner, failedPath)) {
    std::cout << "Something wrong -> append of " << a.latestCsv << " to " << a.longCsv
              << " failed: " << failedPath << ": " << std::strerror(e) << std::endl;
    return true;
  }
  if (!owner.empty()) {
    std::cout << "Something wrong -> append of " << a.latestCsv << " to " << a.longCsv
              << " refused: " << a.longCsv << " is a file of the data set " << owner << std::endl;
    return false;
  }
  struct stat latest;
  AppendResult r{AppendResult::ok, 0};
  const int e = io::statPath(a.latestCsv, latest);
  if (e == 0 && !S_ISREG(latest.st_mode))
    r = {AppendResult::not_regular, 0};  // found before the archive is even made
  else if (e != 0 && e != ENOENT)
    r = {AppendResult::source_open_failed, e};
  else
    r = archive.open(a.longCsv);
  if (r.status == AppendResult::ok) {
    std::cout.flush();
    const int locked = archive.lockable() ? wait.lockFile(archive.fd(), a.longCsv) : 0;
    if (locked == ETIMEDOUT) return false;
    r = locked != 0 ? AppendResult{AppendResult::lock_failed, locked} : archive.append(a.latestCsv);
  }
  ok = r.status == AppendResult::ok;
  if (!ok) std::cout << "Something wrong -> " << describe(r, a.latestCsv, a.longCsv) << std::endl;
  return r.status != AppendResult::not_regular;
}

// The channel count, 1 to 6, or 0 after its message.
int channelCount(const std::string& text) {
  if (!isDigit(text)) {
    std::cout << color::paint("Error, the number of channels must be a number! Exit ...",
                              "Black", "Light Red", "Default", "All")
              << '\n';
    return 0;
  }
  const int n = convert_to<int>(text);  // an empty text reads as 0
  if (n < 1 || n > 6) {
    std::cerr << "Error. Not correct number of channels [1-6]!\n";
    return 0;
  }
  return n;
}

// The files that the DT log must not be: the archive, the latest CSV and every file of the
// open data sets. Replacing one of them with a date line would lose it. 0 with alias set, or
// the errno of a file that could not be looked at (failedPath).
int aliasOfRunFile(const std::string& dtLog, const Arguments& a, int archiveFd,
                   const ddf* const sets[2], bool& alias, std::string& failedPath) {
  alias = false;
  failedPath = dtLog;
  struct stat log, st;
  if (const int e = io::statPath(dtLog, log)) return e == ENOENT ? 0 : e;  // a new file is nobody's
  if (archiveFd >= 0) {
    failedPath = a.longCsv;
    if (const int e = io::statFd(archiveFd, st)) return e;
    if ((alias = io::sameFile(log, st))) return 0;
  }
  std::vector<std::string> files{a.latestCsv, a.longCsv};
  for (int k = 0; k < 2; ++k) {
    const ddf& set = *sets[k];
    if (set.Status() == ddf_status::closed) continue;  // never opened
    for (const std::string& f : set.files()) files.push_back(f);
  }
  for (const std::string& f : files) {
    if (const int e = io::sameFile(dtLog, f, alias, &failedPath)) return e;
    if (alias) return 0;
  }
  return 0;
}

// Writes the date of the last sample to the DT log, or the message why not, with the cause
// on standard error where the system gave one.
bool updateDtLog(const std::string& path, const CsvInput& data, const Arguments& a, int archiveFd,
                 const ddf* const sets[2]) {
  std::cout << yellowOnBlue("Update log DT file -> " + path) << '\n';
  bool alias = false;
  std::string failedPath = path;
  int e = aliasOfRunFile(path, a, archiveFd, sets, alias, failedPath);
  if (e == 0 && !alias) {
    e = writeDtLog(path, data.lastDate().getstr(3), failedPath);
    if (e == 0) return true;
  }
  std::cout << "\n Can't open DT log file " << path;
  if (e != 0) {
    std::cout.flush();
    std::cerr << "  " << failedPath << ": " << std::strerror(e) << '\n';
  }
  return false;
}

// Writes the header back; a data set that was never opened has nothing to do. A failure
// without a system reason gets a second line with the cause.
bool closeDataSet(ddf& set, int channels) {
  if (set.close()) return true;
  const int status = set.Status();
  std::cerr << "Error writing DDF -> " << set.File() << ", status " << status;
  if (set.SysError() != 0)
    std::cerr << ": " << set.SysErrorFile() << ": " << std::strerror(set.SysError());
  std::cerr << '\n';
  if (set.SysError() == 0)
    std::cerr << "  "
              << (status == ddf_status::noChannel ? missingChannelCause(set, channels)
                                                  : ddf_status::text(status))
              << '\n';
  return false;
}

}  // namespace

// A run: banner; argument count; append the latest CSV to the long one; channel count; read
// the latest CSV; open the year's data sets and place the samples; DT log; close the data
// sets, which writes their headers back.
int main(int argc, char* argv[]) {
  if (answeredQuery(argc, argv)) return std::cout ? success : failure;
  std::set_new_handler(outOfMemory);
  std::cout << blueBold(Info(ProgVersion, LastModDate, Author)) << '\n';
  if (argc != 6) {
    std::cout << blueBold(usageText);
    std::cerr << argumentList;
    return usage;
  }
  const Arguments args{argv[1], argv[2], argv[3], argv[4], argv[5]};
  holding = "the copy of " + args.latestCsv + " into " + args.longCsv;
  // The archive stays open, and locked (a device is not), until the process ends.
  Archive archive;
  LockWait wait;
  bool appended = false;
  if (!appendLatest(args, archive, wait, appended)) return failure;
  bool failed = !appended;

  const int channels = channelCount(args.channels);
  if (channels == 0) return failure;

  holding = "the samples of " + args.latestCsv;
  // Held whole when it fits the read budget, else read again block by block as it is placed.
  CsvInput data;
  // The copy this run put into the archive is read, not the latest file again: the archive's
  // lock keeps it still, so both readings of a large file see what was appended and checked.
  // Without a copy (the append failed) the latest file itself is read.
  std::int64_t copyBase = 0, copySize = 0;
  const bool fromArchive = appended && archive.copy(copyBase, copySize);
  if (!(fromArchive ? readCsv(args.latestCsv, archive.fd(), copyBase, copySize, channels, data,
                             args.longCsv, archive.endAdded())
                    : readCsv(args.latestCsv, channels, data)))
    return failure;

  // A stop in the yearly update leaves the data sets as they are on disk: abandoned, they are
  // not closed, so no header is rewritten.
  holding = "the data sets of " + args.ddfBase;
  ddf firstYear, secondYear;
  if (!updateYearly(args.ddfBase, data, channels, firstYear, secondYear, wait)) {
    secondYear.abandon();
    firstYear.abandon();
    return failure;
  }

  // The DT log claims the archive's lines and the samples placed: they reach the disk first,
  // the data files' syncs on threads while the archive's is waited for. A data file that
  // could not be synced is told when its data set is closed, as a failed write.
  DataSyncs dataSyncs;
  dataSyncs.start(firstYear, secondYear);
  if (appended) {
    const AppendResult r = archive.sync();
    if (r.status != AppendResult::ok) {
      std::cout << "Something wrong -> " << describe(r, args.latestCsv, args.longCsv) << std::endl;
      failed = true;
    }
  }
  dataSyncs.wait();
  const ddf* const sets[2] = {&firstYear, &secondYear};
  if (!updateDtLog(args.dtLog, data, args, archive.fd(), sets)) failed = true;
  // The later year first; the DT log is already written, each header after its data files.
  if (!closeDataSet(secondYear, channels)) failed = true;
  if (!closeDataSet(firstYear, channels)) failed = true;

  return failed ? failure : success;
}
