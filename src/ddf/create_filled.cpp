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
#include "durable.h"
#include "fd.h"
#include "paths.h"
#include "undef.h"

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
  if (channels.empty() || header.Length() < 1 || static_cast<long>(header.Sampling()) <= 0 ||
      !header.Date().good() || !header.EDate().good())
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

std::string dataFile(const std::string& setName, int number) {
  return setName + "." + std::to_string(number);
}

// The name of the data set inside the folder beside: its header and data files there have
// the names they will have in place, so the header's "file" values need no change.
std::string besideName(const std::string& beside, const std::string& setName) {
  const auto slash = setName.find_last_of('/');
  return beside + "/" + (slash == std::string::npos ? setName : setName.substr(slash + 1));
}

// Empties and removes the folder beside (what an earlier create that was killed left, or
// what a failed one made). Only plain entries are there: the folder is this library's own.
// A link in its place is not followed: only its own entries are removed, never a folder's
// elsewhere. 0 when there is none (any more), else the errno of a folder that could not be
// looked at; what cannot be removed is found by the mkdir that follows.
int removeBeside(const std::string& beside) {
  io::UniqueFd fd;
  if (const int e = io::openFile(beside, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd))
    return e == ENOENT ? 0 : e;
  std::vector<std::string> names;
  (void)io::listFolder(fd.get(), names);
  for (const std::string& n : names) (void)io::removeAt(fd.get(), n, 0);
  (void)io::removeFolder(beside);
  return 0;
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
  if (!takeLock()) {
    if (oserr == ENOENT) status = ddf_status::createFailed;  // no folder to make it in
    return false;
  }
  // Decided with the lock held: a create waiting for another one sees what that one made.
  std::vector<std::string> targets{name + ext};
  for (const ddf_channel& c : channels) targets.push_back(dataFile(name, c.number));
  struct stat st;
  for (const std::string& t : targets) {
    const int e = io::lstatPath(t, st);
    if (e == 0) existing.push_back(t);
    if (e != 0 && e != ENOENT) {  // there or not: cannot tell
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
  if (const int e = io::replaceable(name + ext)) {
    fail(ddf_status::createFailed, e, name + ext);
    releaseLock();
    return false;
  }
  existing.clear();

  const std::string beside = io::hiddenSibling(name, ".new");
  int e = removeBeside(beside);
  if (e == 0) e = io::makeFolder(beside, 0700);
  if (e != 0) {
    fail(ddf_status::createFailed, e, beside);
    releaseLock();
    return false;
  }
  if (!fillBeside(header, channels, progress, beside) || !putInPlace(name, channels, beside, force)) {
    deleteChans();
    (void)removeBeside(beside);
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

bool ddf::fillBeside(const iddf& header, const std::vector<ddf_channel>& channels,
                     const std::function<void(long long)>& progress, const std::string& beside) {
  init(besideName(beside, file), header, false);
  for (const ddf_channel& s : channels) {
    chan* c = add(s.number, s.code, 0);  // numbers unique, codes checked: never null
    c->setName(s.name);
    c->setUnit(s.unit);
    c->setScale(s.scale);
    c->setSensitivity(s.sensitivity);
    c->setBase(s.base);
  }
  constexpr int chunk = 1 << 16;
  const std::vector<double> undef(chunk, static_cast<double>(UNDEF::Undef));
  const long long n = length;
  long long done = 0;
  for (const ddf_channel& s : channels) {
    for (long long at = 0; at < n; at += chunk) {
      const int k = static_cast<int>(std::min<long long>(chunk, n - at));
      if (write(s.number, k, undef.data()) > 0) return false;
      done += k;
      if (progress) progress(done);
    }
  }
  return writeBack();
}

bool ddf::putInPlace(const std::string& name, const std::vector<ddf_channel>& channels,
                     const std::string& beside, bool removeOld) {
  const std::string made = file;
  deleteChans();  // closes the data files
  // The old header goes first: a kill among the renames then leaves no header that describes
  // files of another shape, and a later create sees the files and says so.
  if (const int e = removeOld ? io::removeFile(name + ext) : 0; e != 0 && e != ENOENT) {
    fail(ddf_status::createFailed, e, name + ext);
    return false;
  }
  std::vector<std::pair<std::string, std::string>> moves;
  for (const ddf_channel& c : channels) moves.emplace_back(dataFile(made, c.number), dataFile(name, c.number));
  moves.emplace_back(made + ext, name + ext);
  for (const auto& m : moves) {
    if (const int e = io::renamePath(m.first, m.second)) {
      fail(ddf_status::createFailed, e, m.second);
      return false;
    }
  }
  (void)io::removeFolder(beside);
  if (const int e = io::syncDirectory(io::directoryOf(name + ext))) {
    fail(ddf_status::createFailed, e, io::directoryOf(name + ext));
    return false;
  }
  file = name;
  return true;
}
