// ddf::createFilled: a whole data set of undefined samples, decided and made under its lock,
// built beside its place and put there only once it is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sstream>

#include "container.h"
#include "io/durable.h"
#include "io/fd.h"
#include "io/paths.h"
#include "put_in_place.h"

namespace {

// The name as the header's "file" value holds it must read back as the same text.
bool nameReadsBack(const std::string& setName, const iddf& header) {
  if (setName.empty() || setName.find('\0') != std::string::npos) return false;
  ddf probe;
  probe.init(setName, header, false);
  std::ostringstream os;
  probe.wrs(os, ddf_form::text);
  probe.clear_chans();  // closed: its end writes nothing
  iddf back;
  return back.open(setName, os.str().c_str()) && back.File() == setName;
}

bool shapeAllowed(const iddf& header, const std::vector<ddf_channel>& channels) {
  if (channels.empty() || !iddf::slotsHaveDates(header.Date(), header.Sampling(), header.Length()))
    return false;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const ddf_channel& c = channels[i];
    if (!ddf_code::sampled(c.code)) return false;
    if (header.Length() > INT_MAX / chan::lSize[c.code]) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (channels[j].number == c.number) return false;
  }
  return true;
}

}  // namespace

bool ddf::lockBusy() const { return status == ddf_status::locked && oserr == EWOULDBLOCK; }

bool ddf::createFilled(const std::string& setName, const iddf& header,
                       const std::vector<ddf_channel>& channels, bool force,
                       const std::function<void(long long)>& progress) {
  closeHeld();
  existing.clear();
  mode = ddf_mode::create;
  file = setName;
  if (!resolveHeader()) return false;
  const std::string name = file;
  if (!shapeAllowed(header, channels)) {
    fail(ddf_status::createFailed, EINVAL, name + ext);
    return false;
  }
  if (!nameReadsBack(name, header)) {
    fail(ddf_status::createFailed, EILSEQ, name + ext);
    return false;
  }
  // Taking the lock also finishes what a create that was cut off left.
  if (!takeLock()) {
    if (oserr == ENOENT && status == ddf_status::locked) status = ddf_status::createFailed;  // no folder
    return false;
  }
  // Decided with the lock held: a create waiting for another one sees what that one made.
  std::vector<std::string> targets{name + ext};
  for (const ddf_channel& c : channels) targets.push_back(name + "." + std::to_string(c.number));
  struct stat st;
  for (const std::string& t : targets) {
    const int e = io::lstatPath(t, st);
    if (e == 0) existing.push_back(t);
    if (e != 0 && e != ENOENT) {  // there or not: cannot tell
      existing.clear();
      fail(ddf_status::createFailed, e, t);
      releaseLock();
      return false;
    }
  }
  if (!existing.empty() && !force) {
    fail(ddf_status::createFailed, EEXIST, existing.front());
    releaseLock();
    return false;
  }
  existing.clear();  // replaced, or none: only a refusal names them
  if (const int e = io::replaceable(name + ext)) {
    fail(ddf_status::createFailed, e, name + ext);
    releaseLock();
    return false;
  }

  // The data set replaced, when its header reads: the new data files take names it does not
  // use, and a copy of its header beside tells a recovery after the commit what to remove.
  // A header that is there but cannot be read may name any file: nothing is made over it.
  std::string oldText;
  iddf old;
  const int unread = ddf_place::readText(name + ext, oldText);
  if (unread != 0 && unread != ENOENT && unread != EINVAL && unread != ELOOP && unread != EFBIG) {
    fail(ddf_status::createFailed, unread, name + ext);
    releaseLock();
    return false;
  }
  const bool replacing = unread == 0 && oldText.find('\0') == std::string::npos &&
                         old.open(name, oldText.c_str());
  std::vector<std::string> paths;
  for (const ddf_channel& c : channels) {
    paths.emplace_back();
    const int e = ddf_place::dataFileFor(name, c.number, replacing ? &old : nullptr, paths.back());
    if (e != 0 || paths.back().empty()) {  // a header that names both (only one written by hand does)
      fail(ddf_status::createFailed, e != 0 ? e : EEXIST,
           e != 0 ? name + "." + std::to_string(c.number) : name + "." + std::to_string(c.number) + "r");
      releaseLock();
      return false;
    }
  }
  const std::string beside = ddf_place::besideFolder(name);
  if (const int e = io::makeFolder(beside, 0700)) {
    fail(ddf_status::createFailed, e, beside);
    releaseLock();
    return false;
  }
  if ((replacing && !keepReplaced(beside, oldText)) ||
      !fillBeside(header, channels, paths, progress) || !putInPlace(name, paths)) {
    deleteChans();
    ddf_place::recover(name);  // the new data set goes again, the old one stays
    releaseLock();
    return false;
  }
  // Open for update, as open(name) leaves it, with the lock kept throughout.
  file = name;
  mode = ddf_mode::update;
  load(ddf_status::formRefused);
  if (status == ddf_status::good) checkFiles();
  if (status != ddf_status::good) releaseLock();
  return status == ddf_status::good;
}

bool ddf::keepReplaced(const std::string& beside, const std::string& text) {
  const std::string record = beside + "/" + ddf_place::replacedRecord;
  io::UniqueFd fd;
  int e = io::openFile(record, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, fd);
  if (e == 0) e = io::writeAll(fd.get(), text.data(), text.size());
  if (e == 0) e = io::syncFile(fd.get());
  if (e == 0) e = fd.close();
  if (e != 0) {
    fail(ddf_status::createFailed, e, record);
    return false;
  }
  return true;
}

bool ddf::fillBeside(const iddf& header, const std::vector<ddf_channel>& channels,
                     const std::vector<std::string>& paths,
                     const std::function<void(long long)>& progress) {
  const std::string name = file;
  init(ddf_place::nameBeside(name), header, false);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const ddf_channel& s = channels[i];
    chan* c = add(s.number, s.code, 0);  // numbers unique, codes checked: never null
    c->setPath(ddf_place::besideOf(name, paths[i]));
    c->setName(s.name);
    c->setUnit(s.unit);
    c->setScale(s.scale);
    c->setSensitivity(s.sensitivity);
    c->setBase(s.base);
  }
  // Blocks of the undefined word, written straight; a progress report between them.
  constexpr int chunk = 1 << 18;
  const long long n = length;
  long long done = 0;
  for (chan* c : chans) {
    for (long long at = 0; at < n; at += chunk) {
      const int k = static_cast<int>(std::min<long long>(chunk, n - at));
      if (c->writeUndefined(k) > 0) {
        status = c->Status();
        takeError(*c);
        return false;
      }
      done += k;
      if (progress) progress(done);
    }
    // Its write-back starts while the next channel is filled.
    if (c->startSync() > 0) {
      status = c->Status();
      takeError(*c);
      return false;
    }
  }
  return writeBack();
}

bool ddf::putInPlace(const std::string& name, const std::vector<std::string>& paths) {
  deleteChans();  // closes the data files
  // The data files first, under names the data set in place does not use: a reader of the
  // old header still finds the old files.
  for (const std::string& p : paths) {
    if (const int e = io::renamePath(ddf_place::besideOf(name, p), p)) {
      fail(ddf_status::createFailed, e, p);
      return false;
    }
  }
  const std::string folder = io::directoryOf(name + ext);
  if (const int e = io::syncDirectory(folder)) {
    fail(ddf_status::createFailed, e, folder);
    return false;
  }
  // The commit: one rename puts the new header over the old one.
  if (const int e = io::renamePath(ddf_place::nameBeside(name) + ext, name + ext)) {
      fail(ddf_status::createFailed, e, name + ext);
    return false;
  }
  // Committed: what is left of the old data set goes, as a recovery would remove it. A
  // failure there leaves the folder beside, which the next taking of the lock clears.
  file = name;
  const int synced = io::syncDirectory(folder);
  ddf_place::recover(name);
  if (synced != 0) {
    fail(ddf_status::createFailed, synced, folder);
    return false;
  }
  return true;
}
