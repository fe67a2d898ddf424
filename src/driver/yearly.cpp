#include "yearly.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "csv_blocks.h"
#include "io/durable.h"
#include "ddf/explain.h"
#include "ddf/like.h"
#include "ddf/pick.h"
#include "ddf/yearly_sets.h"
#include "io/paths.h"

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
      isFile(name + iddf::ext) || !isFile(io::directoryOf(name)))
    return why;
  for (const std::string& hint : {ddf_yearly::baseWithExtensionHint(base, "DDF_BASE"),
                                  ddf_yearly::baseWithYearHint(base, "DDF_BASE")})
    if (!hint.empty()) return why + "; " + hint;
  const std::string before = ddf_yearly::name(base, year - 1);
  if (isFile(before + iddf::ext))
    return why + "; make it like " + before + ": ddf next-year " + base + " --year " +
           std::to_string(year) + " (or run with TARVIMOX_NEW_YEAR=create)";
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
  const std::string lastName = ddf_yearly::name(base, year - 1);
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
  return !wait.timedOut() && !set.Existing().empty() && wait.openDataSet(set, name);
}

// Opens base_year for update and announces it, or writes the failure message.
bool openYear(ddf& set, const std::string& base, int year, LockWait& wait) {
  const std::string name = ddf_yearly::name(base, year);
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

// A file of a data set: its path and, when it exists, its device and inode (links followed).
struct FileId {
  std::string path;
  bool exists;
  struct stat st;
};

// The files' ids: 0, or the errno of a file that is there but could not be looked at
// (failedPath).
int fileIds(const std::vector<std::string>& paths, std::vector<FileId>& ids, std::string& failedPath) {
  ids.clear();
  for (const std::string& p : paths) {
    FileId id{p, false, {}};
    const int e = io::statPath(p, id.st);
    if (e != 0 && e != ENOENT) {
      failedPath = p;
      return e;
    }
    id.exists = e == 0;
    ids.push_back(std::move(id));
  }
  return 0;
}

// The message of a data set whose files could not be compared with another's.
bool cannotCompare(const std::string& what, const std::string& failedPath, int error) {
  std::cerr << what << " cannot be compared with the other years' data sets: " << failedPath
            << ": " << std::strerror(error) << "\nExit ... \n";
  return false;
}

// The first file of b that is also one of a (the same path, or the same file by another
// path), or null.
const FileId* sharedFile(const std::vector<FileId>& a, const std::vector<FileId>& b) {
  for (const FileId& x : a)
    for (const FileId& y : b)
      if (x.path == y.path || (x.exists && y.exists && io::sameFile(x.st, y.st))) return &y;
  return nullptr;
}

// Two data sets that share a file (a header copied from another year with its channel files
// left as they were) would overwrite each other's samples. Writes the message and returns
// false when they do.
bool separateFiles(const iddf& first, const std::vector<FileId>& firstIds, const iddf& second,
                   const std::vector<FileId>& secondIds) {
  const FileId* shared = sharedFile(firstIds, secondIds);
  if (shared == nullptr) return true;
  std::cerr << "Data sets " << first.File() << " and " << second.File() << " share the file "
            << shared->path << "\nExit ... \n";
  return false;
}

// Whether set, open or not, has every channel 1..channels.
bool allChannels(const ddf& set, int channels) {
  for (int k = 1; k <= channels; ++k)
    if (set.lchan(k) < 0) return false;
  return true;
}

// Every channel 1..channels in both data sets, or in those that no sample has a slot in
// (hasSlot tells, asked only for a data set that lacks one), else the message that the
// first write to a missing channel would leave at close, with the same status and cause.
template <class HasSlot>
bool channelsThere(ddf& first, ddf& second, int channels, HasSlot hasSlot) {
  for (ddf* set : {&first, &second}) {
    if (set->Status() == ddf_status::closed || allChannels(*set, channels) || !hasSlot(*set))
      continue;
    std::cerr << "Error writing DDF -> " << set->File() << ", status " << ddf_status::noChannel
              << "\n  " << missingChannelCause(*set, channels) << '\n';
    return false;
  }
  return true;
}

SampleColumns columnsOf(const csvdata& data) {
  SampleColumns c;
  c.dates = data.dates.data();
  for (std::size_t k = 0; k < data.values.size() && k < 6; ++k) c.values[k] = data.values[k].data();
  c.count = data.dates.size();
  return c;
}

bool anySlot(const iddf& set, const SampleColumns& samples) {
  for (std::size_t i = 0; i < samples.count; ++i)
    if (set.Slot(samples.dates[i]) >= 0) return true;
  return false;
}

bool anySlot(const iddf& set, const csvdata& data) { return anySlot(set, columnsOf(data)); }

}  // namespace

std::string missingChannelCause(const iddf& set, int channels) {
  std::string list;
  const std::vector<int> shown = ddf_pick::shown(set);
  for (const int i : shown) list += (list.empty() ? "" : ", ") + std::to_string(set.Chan(i)->Channel());
  return std::string(ddf_status::text(ddf_status::noChannel)) + ": the data set has " +
         std::to_string(shown.size()) + " channel" + (shown.size() == 1 ? "" : "s") + " (" +
         list + "), the run asked for " + std::to_string(channels) + " (CHANNELS)";
}

// Writes every sample that has a slot in set. Samples in consecutive slots go in one block
// write, which leaves the bytes and status of one write per value and channel.
void placeAll(ddf& set, const SampleColumns& samples, int channels) {
  const double* columns[6];
  const std::size_t count = samples.count;
  const DT::date* const dates = samples.dates;
  for (std::size_t i = 0; i < count;) {
    const long slot = set.Slot(dates[i]);
    std::size_t n = 1;
    if (slot >= 0) {
      while (i + n < count && n < INT_MAX && set.Slot(dates[i + n]) == slot + static_cast<long>(n))
        ++n;
      for (int j = 0; j < channels; ++j) columns[j] = samples.values[j] + i;
      set.rewriteBlock(channels, static_cast<int>(n), columns, static_cast<int>(slot));
    }
    i += n;
  }
}

void placeAll(ddf& set, const csvdata& data, int channels) {
  placeAll(set, columnsOf(data), channels);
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
  std::vector<FileId> firstIds, secondIds;
  std::string failedPath;
  if (const int e = fileIds(first.files(), firstIds, failedPath))
    return cannotCompare(first.File(), failedPath, e);
  if (two)
    if (const int e = fileIds(second.files(), secondIds, failedPath))
      return cannotCompare(second.File(), failedPath, e);
  if (two && !separateFiles(first, firstIds, second, secondIds)) return false;
  // Every other year's data set of the base must not share a file with the run's either: a
  // header copied from an older year's would have this run overwrite that year's samples.
  // One that is there but cannot be read cannot be told apart from the run's.
  std::vector<ddf_yearly::Year> years;
  if (const int e = ddf_yearly::listYears(base, years))
    return cannotCompare(first.File(), io::directoryOf(base), e);
  for (const ddf_yearly::Year& y : years) {
    if (y.year == firstYear || (two && y.year == lastYear)) continue;
    iddf other;
    if (!other.open(y.name)) {
      const int e = other.SysError();
      if (e != 0 && e != ENOENT) return cannotCompare(first.File(), other.SysErrorFile(), e);
      continue;
    }
    std::vector<FileId> otherIds;
    if (const int e = fileIds(other.files(), otherIds, failedPath))
      return cannotCompare(first.File(), failedPath, e);
    if (!separateFiles(other, otherIds, first, firstIds)) return false;
    if (two && !separateFiles(other, otherIds, second, secondIds)) return false;
  }
  return true;
}

int dataSetHolding(const std::string& base, const std::string& path, std::string& owner,
                   std::string& failedPath) {
  owner.clear();
  std::vector<FileId> target, files;
  if (const int e = fileIds({path}, target, failedPath)) return e;
  std::vector<ddf_yearly::Year> years;
  if (const int e = ddf_yearly::listYears(base, years)) {
    failedPath = io::directoryOf(base);
    return e;
  }
  for (const ddf_yearly::Year& y : years) {
    iddf set;
    // A header that does not read still names its header and lock file; one that cannot be
    // read at all may name any file.
    if (!set.open(y.name) && set.SysError() != 0 && set.SysError() != ENOENT) {
      failedPath = set.SysErrorFile();
      return set.SysError();
    }
    if (const int e = fileIds(set.files(), files, failedPath)) return e;
    if (sharedFile(files, target) != nullptr) {
      owner = y.name;
      return 0;
    }
  }
  return 0;
}

void startSyncs(ddf& first, ddf& second) {
  // The data files are synced before the DT log is written (DataSyncs); starting their
  // writes now lets the disk work meanwhile.
  for (ddf* set : {&first, &second})
    for (int i = 0; i < set->Channels(); ++i) set->Chan(i)->startSync();
}

void DataSyncs::start(ddf& first, ddf& second) {
  pthread_attr_t attr;
  const bool small = ::pthread_attr_init(&attr) == 0;
  if (small) (void)::pthread_attr_setstacksize(&attr, 64 << 10);  // a sync needs next to none
  for (ddf* set : {&first, &second}) {
    if (set->Status() == ddf_status::closed) continue;  // never opened
    for (int i = 0; i < set->Channels(); ++i) {
      chan* c = set->Chan(i);
      if (c->Status() == ddf_status::notOpened) continue;  // no file open: nothing to sync
      pthread_t t;
      if (!left_.empty() || ::pthread_create(&t, small ? &attr : nullptr, syncOne, c) != 0) {
        left_.push_back(c);
        continue;
      }
      threads_.push_back(t);
    }
  }
  if (small) ::pthread_attr_destroy(&attr);
}

void* DataSyncs::syncOne(void* c) {
  static_cast<chan*>(c)->sync();
  return nullptr;
}

void DataSyncs::wait() {
  for (pthread_t t : threads_) ::pthread_join(t, nullptr);
  threads_.clear();
  for (chan* c : left_) c->sync();
  left_.clear();
}

bool updateYearly(const std::string& base, const csvdata& data, int channels, ddf& first,
                  ddf& second, LockWait& wait) {
  if (!openYearly(base, data.dates.front(), data.dates.back(), first, second, wait)) return false;
  if (!channelsThere(first, second, channels, [&](const ddf& set) { return anySlot(set, data); }))
    return false;
  // The two data sets have no file in common, so each can take all its samples in turn.
  placeAll(first, data, channels);
  if (second.Status() != ddf_status::closed) placeAll(second, data, channels);
  startSyncs(first, second);
  return true;
}

namespace {

// Whether a sample of the file has a slot in set: the held blocks, then the others read again,
// up to the first.
bool anySlot(const iddf& set, CsvInput& in) {
  for (const HeldSamples& h : in.held)
    if (anySlot(set, h.columns(h.room()))) return true;
  if (in.whole) return false;
  bool found = false;
  BlockRange after;
  after.from = static_cast<std::int64_t>(in.held.size());
  forEachBlock(in.file.get(), in.size, in.channels, true, readingPlan(in), [&](CsvBlock& b) {
    if (b.status == CsvLoad::ready) found = anySlot(set, b.held.columns(b.samples));
    return !found && b.status == CsvLoad::ready;
  }, in.base, in.rules, after);
  return found;
}

// The samples of the file into set, block by block: those the check held, then the other
// blocks read again; false when the file no longer reads as it did (a bad line, a read
// error, another count or other ends). Each block read again is compared with what the check
// read of it before any of its samples is placed, so a set only ever receives values the
// check read: those of the blocks before the first that changed.
bool placeInBlocks(ddf& set, CsvInput& in, int& readError) {
  std::size_t samples = 0;
  DT::date last;
  for (const HeldSamples& h : in.held) {
    const SampleColumns c = h.columns(h.room());
    placeAll(set, c, in.channels);
    if (c.count > 0) last = c.dates[c.count - 1];
    samples += c.count;
  }
  if (in.whole) return true;
  std::size_t block = in.held.size();
  BlockRange after;
  after.from = static_cast<std::int64_t>(block);
  const bool all = forEachBlock(in.file.get(), in.size, in.channels, true, readingPlan(in), [&](CsvBlock& b) {
    if (b.status != CsvLoad::ready) {
      readError = b.sysError;
      return false;
    }
    if (block >= in.blockHashes.size() || b.hash != in.blockHashes[block++]) return false;
    if (b.samples == 0) return true;
    if (samples == 0 && b.first != in.first) return false;
    samples += b.samples;
    last = b.last;
    placeAll(set, b.held.columns(b.samples), in.channels);
    return true;
  }, in.base, in.rules, after);
  return all && samples == in.samples && last == in.last;
}

}  // namespace

bool updateYearly(const std::string& base, CsvInput& in, int channels, ddf& first, ddf& second,
                  LockWait& wait) {
  if (!in.inBlocks) return updateYearly(base, in.data, channels, first, second, wait);
  if (!openYearly(base, in.first, in.last, first, second, wait)) return false;
  if (!channelsThere(first, second, channels, [&](const ddf& set) { return anySlot(set, in); }))
    return false;
  // Each data set in turn, as from the samples held whole.
  for (ddf* set : {&first, &second}) {
    if (set->Status() == ddf_status::closed) continue;  // not opened
    int readError = 0;
    if (!placeInBlocks(*set, in, readError)) {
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

