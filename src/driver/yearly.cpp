#include "yearly.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "csv_blocks.h"
#include "durable.h"
#include "paths.h"
#include "explain.h"
#include "like.h"
#include "text.h"

namespace {

int yearOf(const DT::date& d) { return d.good() ? d.fields().year : 0; }

bool isFile(const std::string& path) {
  struct stat st;
  return io::statPath(path, st) == 0;
}

// The line after "Can not open output file file : NAME": why, and the fix where one is known.
std::string openCause(const ddf& set, const std::string& name, const std::string& base, int year) {
  const std::string why =
      ddf_explain::openFailure(name, set.Status(), set.SysError(), set.SysErrorFile());
  if (set.Status() != ddf_status::headerMissing || set.SysError() != ENOENT ||
      isFile(name + iddf::ext) || !isFile(ddf_explain::folderOf(name)))
    return why;
  if (ddf_explain::endsInYear(base) && isFile(base + iddf::ext))
    return why + "; " + base + iddf::ext + " exists: DDF_BASE is the name without _YEAR (" +
           base.substr(0, base.size() - 5) + ")";
  const std::string before = base + "_" + NTS<int>(year - 1);
  if (isFile(before + iddf::ext))
    return why + "; make it like " + before + ": ddf next-year " + base + " --year " +
           NTS<int>(year) + " (or run with TARVIMOX_NEW_YEAR=create)";
  return why + "; ddf create makes it";
}

// New Year, when the environment asks for it (TARVIMOX_NEW_YEAR=create): the data set of year
// made like last year's, which must exist and open. True when it was made (announced, open
// for update as after an open) or when another program made it meanwhile and it opened; false
// when there is nothing to make it like (whyNot: last year's data set that could not be read),
// or after a wait that ran out.
bool createYear(ddf& set, const std::string& name, const std::string& base, int year,
                LockWait& wait, std::string& whyNot) {
  const char* mode = std::getenv("TARVIMOX_NEW_YEAR");
  if (mode == nullptr || std::string(mode) != "create") return false;
  iddf last;
  iddf header;
  std::vector<ddf_channel> channels;
  const std::string lastName = base + "_" + NTS<int>(year - 1);
  if (!last.open(lastName)) {
    if (last.SysError() != 0 && last.SysError() != ENOENT)
      whyNot = "; it cannot be made like " + lastName + ": " + last.SysErrorFile() + ": " +
               std::strerror(last.SysError());
    return false;
  }
  if (!ddf_like::yearLike(last, year, header, channels)) return false;
  if (wait.createDataSet(set, name, header, channels)) {
    std::cout << "DDF created -> " << name << "\n";
    return true;
  }
  // Made by another program between the open and the create: open it as it is.
  return !wait.timedOut() && set.Status() == ddf_status::createFailed &&
         set.SysError() == EEXIST && wait.openDataSet(set, name);
}

// Opens base_year for update and announces it, or writes the failure message.
bool openYear(ddf& set, const std::string& base, int year, LockWait& wait) {
  const std::string name = base + "_" + NTS<int>(year);
  if (!wait.openDataSet(set, name)) {
    const bool missing = !wait.timedOut() && set.Status() == ddf_status::headerMissing &&
                         set.SysError() == ENOENT;
    std::string whyNot;
    if (missing && createYear(set, name, base, year, wait, whyNot)) {
      std::cout << "DDF for update -> " << name << "\n";
      return true;
    }
    if (!wait.timedOut()) {
      std::cerr << "Can not open output file file : " << name << '\n';
      std::cerr << "  "
                << (set.Status() == ddf_status::createFailed
                        ? ddf_explain::createFailure(name, set.Status(), set.SysError(), set.SysErrorFile())
                    : !whyNot.empty()
                        ? ddf_explain::openFailure(name, set.Status(), set.SysError(), set.SysErrorFile()) + whyNot
                        : openCause(set, name, base, year))
                << '\n';
    }
    return false;
  }
  std::cout << "DDF for update -> " << name << "\n";
  return true;
}

// Two data sets that share a file (a header copied from the year before with its channel
// files left as they were) would overwrite each other's samples. Writes the message and
// returns false when they do.
bool separateFiles(const iddf& first, const iddf& second) {
  for (const std::string& a : first.files()) {
    for (const std::string& b : second.files()) {
      bool same = a == b;
      std::string failed;
      if (const int e = same ? 0 : io::sameFile(a, b, same, &failed)) {
        std::cerr << "Data sets " << first.File() << " and " << second.File()
                  << " cannot be compared: " << failed << ": " << std::strerror(e) << "\nExit ... \n";
        return false;
      }
      if (same) {
        std::cerr << "Data sets " << first.File() << " and " << second.File()
                  << " share the file " << b << "\nExit ... \n";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Writes every sample that has a slot in set. Samples in consecutive slots go in one block
// write, which leaves the bytes and status of one write per value and channel.
void placeAll(ddf& set, const csvdata& data, int channels) {
  std::vector<const double*> columns(static_cast<std::size_t>(channels));
  const std::size_t count = data.dates.size();
  for (std::size_t i = 0; i < count;) {
    const long slot = set.Slot(data.dates[i]);
    std::size_t n = 1;
    if (slot >= 0) {
      while (i + n < count && n < INT_MAX &&
             set.Slot(data.dates[i + n]) == slot + static_cast<long>(n))
        ++n;
      for (int j = 0; j < channels; ++j)
        columns[static_cast<std::size_t>(j)] = &data.values[static_cast<std::size_t>(j)][i];
      set.rewriteBlock(channels, static_cast<int>(n), columns.data(), static_cast<int>(slot));
    }
    i += n;
  }
}

bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second) {
  LockWait wait;
  return updateYearly(base, data, channels, first, second, wait);
}

bool openYearly(const std::string& base, const DT::date& firstDate, const DT::date& lastDate,
                ddf& first, ddf& second, LockWait& wait) {
  const int firstYear = yearOf(firstDate);
  const int lastYear = yearOf(lastDate);
  if (!openYear(first, base, firstYear, wait)) return false;
  const bool two = lastYear - firstYear == 1;
  if (two && !openYear(second, base, lastYear, wait)) return false;
  if (lastYear - firstYear > 1) {
    std::cerr << "DT range of CSV file is more than 1 year. \nPlease check CSV file. \nExit ... "
              << '\n';
    return false;
  }
  if (lastYear < firstYear) {
    std::cerr << "Not correct CSV file. \nExit ... " << '\n';
    return false;
  }
  if (two && !separateFiles(first, second)) return false;
  // The years next to those of the run, when their data sets exist, must not share a file
  // either: a header copied from last year's would have this run overwrite last year.
  for (int y : {firstYear - 1, (two ? lastYear : firstYear) + 1}) {
    iddf neighbour;
    if (!neighbour.open(base + "_" + NTS<int>(y))) {
      // One that is there but cannot be read cannot be told apart from this run's.
      const int e = neighbour.SysError();
      if (e == 0 || e == ENOENT) continue;
      std::cerr << "Can not read " << neighbour.SysErrorFile() << ": " << std::strerror(e)
                << "\nExit ... \n";
      return false;
    }
    const ddf& mine = y < firstYear ? first : (two ? second : first);
    if (!separateFiles(neighbour, mine)) return false;
  }
  return true;
}

int dataSetHolding(const std::string& base, const std::string& path, std::string& owner,
                   std::string& failedPath) {
  owner.clear();
  const std::string dir = io::directoryOf(base);
  const auto slash = base.find_last_of('/');
  const std::string prefix = (slash == std::string::npos ? base : base.substr(slash + 1)) + "_";
  std::vector<std::string> entries, names;
  if (const int e = io::listFolder(dir, entries)) {
    failedPath = dir;
    return e == ENOENT ? 0 : e;  // no folder, no data set
  }
  for (const std::string& n : entries) {
    if (n.size() <= prefix.size() + iddf::ext.size() || n.compare(0, prefix.size(), prefix) != 0 ||
        n.compare(n.size() - iddf::ext.size(), iddf::ext.size(), iddf::ext) != 0)
      continue;
    const std::string year = n.substr(prefix.size(), n.size() - prefix.size() - iddf::ext.size());
    if (year.size() <= 9 && isDigit(year)) names.push_back(base + "_" + year);
  }
  for (const std::string& name : names) {
    iddf set;
    // A header that does not read still names its header and lock file; one that cannot be
    // read at all may name any file.
    if (!set.open(name) && set.SysError() != 0 && set.SysError() != ENOENT) {
      failedPath = set.SysErrorFile();
      return set.SysError();
    }
    for (const std::string& f : set.files()) {
      bool same = f == path;
      if (const int e = same ? 0 : io::sameFile(f, path, same, &failedPath)) return e;
      if (same) {
        owner = name;
        return 0;
      }
    }
  }
  return 0;
}

void startSyncs(ddf& first, ddf& second) {
  // The data files are synced when the data sets are closed, after the DT log is written;
  // starting their writes now lets the disk work meanwhile.
  for (ddf* set : {&first, &second})
    for (int i = 0; i < set->Channels(); ++i) set->Chan(i)->startSync();
}

bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second, LockWait& wait) {
  if (!openYearly(base, data.dates.front(), data.dates.back(), first, second, wait)) return false;
  // The two data sets have no file in common, so each can take all its samples in turn.
  placeAll(first, data, channels);
  if (second.Status() != ddf_status::closed) placeAll(second, data, channels);
  startSyncs(first, second);
  return true;
}

namespace {

// The samples of the file read again, block by block, into set; false when the file no
// longer reads as it did (a bad line, a read error, another count or other ends). Each block
// is compared with what the check read of it before any of its samples is placed, so a set
// only ever receives values the check read: those of the blocks before the first that
// changed.
bool placeAgain(ddf& set, CsvInput& in, int& readError) {
  const BlockPlan plan = planBlocks(in.size, in.channels, in.budget);
  std::size_t samples = 0;
  std::size_t block = 0;
  DT::date last;
  const bool all = forEachBlock(in.file.get(), in.size, in.channels, true, plan, [&](CsvBlock& b) {
    if (b.status != CsvLoad::ready) {
      readError = b.sysError;
      return false;
    }
    if (block >= in.blockHashes.size() || b.hash != in.blockHashes[block++]) return false;
    if (b.samples == 0) return true;
    if (samples == 0 && b.first != in.first) return false;
    samples += b.samples;
    last = b.last;
    placeAll(set, b.data, in.channels);
    return true;
  }, in.base);
  return all && samples == in.samples && last == in.last;
}

}  // namespace

bool updateYearly(const std::string& base, CsvInput& in, int channels, ddf& first, ddf& second,
                  LockWait& wait) {
  if (in.whole) return updateYearly(base, in.data, channels, first, second, wait);
  if (!openYearly(base, in.first, in.last, first, second, wait)) return false;
  // Each data set in turn, as from the samples held whole.
  for (ddf* set : {&first, &second}) {
    if (set->Status() == ddf_status::closed) continue;  // not opened
    int readError = 0;
    if (!placeAgain(*set, in, readError)) {
      if (readError != 0)
        std::cerr << "Error. CSV file could not be read again: " << std::strerror(readError) << '\n';
      else
        std::cerr << "Error. CSV file changed while it was read!\n";
      return false;
    }
  }
  startSyncs(first, second);
  return true;
}

