// The data set container: open for update, create, add and remove channels, write samples,
// and close, which makes the channels' data durable and then replaces the header file
// atomically (io::replaceFile). A data set open for writing holds the exclusive lock of its
// lock file from open or create to close.
#include "container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>
#include <vector>

#include "codes.h"
#include "common_errors.h"
#include "io/beneath.h"
#include "io/durable.h"
#include "io/fd.h"
#include "io/lock.h"
#include "io/paths.h"
#include "put_in_place.h"

ddf::ddf() : lockFd(-1), lockPid(0), headerLocked(false) {}

ddf::~ddf() {
  close(0);
  clear_chans();
  releaseLock();
}

std::string ddf::lockPath(const std::string& setName) { return setName + lockExt; }

void ddf::closeHeld() {
  if (status != ddf_status::closed && !close(0)) deleteChans();
  releaseLock();
  oserr = 0;
  errFile.clear();
}

bool ddf::takeLock() {
  const std::string path = lockPath(file);
  io::UniqueFd fd;
  int e = io::openLockFile(path, fd, true);
  headerLocked = false;
  if (e != 0 && (io::folderRefused(e) || e == ENAMETOOLONG) && mode == ddf_mode::update) {
    // A folder that takes no new entry: no lock file can be made there, and no header can be
    // renamed into it either. The header itself carries the lock; close writes it in place.
    // So too for a header name so long that "NAME.lock" would exceed a file name.
    if (io::openFile(file + ext, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, fd) == 0) {
      headerLocked = true;
      e = 0;
    }
  }
  lockFd = fd.release();
  if (e == 0) e = io::tryLock(lockFd);
  lockPid = ::getpid();
  if (e == 0) {
    if (!headerLocked) io::markTaken(lockFd);  // for readers that ask how long it has been held
    // Before anything else: a create or replace that was cut off is undone or finished.
    const ddf_place::Outcome left = ddf_place::recover(file);
    if (!left.failed()) return true;
    releaseLock();
    fail(ddf_status::unfinishedCreate, left.error, left.file);
    return false;
  }
  releaseLock();
  // A lock file that is a link out of the folder would have the lock made outside it.
  fail(e == EXDEV ? ddf_status::pathRefused : ddf_status::locked, e, path);
  return false;
}

// The lock is let go explicitly, not only by closing: a child forked meanwhile holds a copy
// of the descriptor, which would keep the lock for as long as the child lives. A child never
// lets go of its parent's lock: it only closes its copy.
void ddf::releaseLock() {
  if (lockFd >= 0) {
    if (::getpid() == lockPid) io::unlock(lockFd);
    (void)io::closeFd(lockFd);
  }
  lockFd = -1;
}

namespace {

// A channel "file" value that leaves the header's folder: an absolute path, or one with a
// ".." component. Only '/' separates here, as it does for the operating system.
bool leavesFolder(const std::string& value) {
  if (!value.empty() && value[0] == '/') return true;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = value.find('/', at);
    const std::size_t end = slash == std::string::npos ? value.size() : slash;
    if (value.compare(at, end - at, "..") == 0 && end - at == 2) return true;
    if (slash == std::string::npos) return false;
    at = slash + 1;
  }
}

}  // namespace

// Files that a data set opened for writing may not have: a channel file outside the header's
// folder (pathRefused), or one that is the header itself or another channel's file
// (fileAliased).
void ddf::checkFiles() {
  const std::string dir = common_errors::strpath(file);
  for (const chan* c : chans) {
    const std::string& p = c->Path();
    if (p.compare(0, dir.size(), dir) == 0 && leavesFolder(p.substr(dir.size()))) {
      fail(ddf_status::pathRefused, 0, p);
      return;
    }
  }
  // Links are followed, but only as far as they stay beneath the header's folder: a data
  // file that is a link out of it (or a dangling one that would be made outside) is refused
  // before anything is written.
  const std::string root = io::directoryOf(file + ext);
  for (const chan* c : chans) {
    const std::string& p = c->Path();
    const std::string rel = io::partBeneath(p, root);
    io::UniqueFd fd;
    const int e = rel.empty() ? EXDEV : io::openBeneath(root, rel, O_PATH | O_CLOEXEC, 0, fd);
    if (e == EXDEV) {
      fail(ddf_status::pathRefused, EXDEV, p);
      return;
    }
    // A file that is not there yet is made at its first write; one that cannot be looked at
    // cannot be written either.
    if (e != 0 && e != ENOENT) {
      fail(ddf_status::dataOpenFailed, e, p);
      return;
    }
  }
  struct stat header;
  const int h = io::statPath(file + ext, header);
  if (h != 0 && h != ENOENT) {
    fail(ddf_status::headerMissing, h, file + ext);
    return;
  }
  const bool haveHeader = h == 0;
  std::vector<struct stat> seen(chans.size());
  std::vector<bool> there(chans.size());
  for (std::size_t i = 0; i < chans.size(); ++i) {
    const std::string& p = chans[i]->Path();
    const int e = io::statPath(p, seen[i]);
    if (e != 0 && e != ENOENT) {
      fail(ddf_status::dataOpenFailed, e, p);
      return;
    }
    there[i] = e == 0;
    bool alias = p == file + ext || (there[i] && haveHeader && io::sameFile(seen[i], header));
    for (std::size_t j = 0; j < i && !alias; ++j)
      alias = p == chans[j]->Path() || (there[i] && there[j] && io::sameFile(seen[i], seen[j]));
    if (alias) {
      fail(ddf_status::fileAliased, 0, p);
      return;
    }
  }
}

bool ddf::open(const std::string& name) {
  closeHeld();
  existing.clear();
  ddffile(name);
  if (!resolveHeader()) return false;
  mode = 1;
  // A missing header is reported by load (headerMissing); no lock file is made beside nothing.
  struct stat st;
  const int e = io::statPath(file + ext, st);
  if (e != 0 && e != ENOENT) {
    fail(ddf_status::headerMissing, e, file + ext);
    return false;
  }
  if (e == 0 && !takeLock()) return false;
  load(7);
  if (status == 0) checkFiles();
  if (status != 0) releaseLock();
  return status == 0;
}

bool ddf::create(const std::string& setName) {
  closeHeld();
  mode = 2;
  init();
  file = setName;
  if (!takeLock()) {
    if (oserr == ENOENT) status = ddf_status::createFailed;  // no folder to make the header in
    return false;
  }
  // The header is written at close, replacing any old one whole; here it is only checked
  // that close will be allowed to, so a stop in between leaves an existing header as it was.
  if (const int e = io::replaceable(setName + ext)) {
    fail(ddf_status::createFailed, e, setName + ext);
    releaseLock();
  } else {
    status = ddf_status::good;
  }
  return status == 0;
}

bool ddf::create(const std::string& setName, const DT::date& start, const DT::time& sampling_,
                 int length_) {
  if (!create(setName)) return false;
  date = start;
  sampling = sampling_;
  length = length_;
  return true;
}

bool ddf::create(const std::string& setName, const std::string& templateName, bool copy) {
  const iddf tmpl(templateName);
  if (tmpl.Status() == 0) create(setName, tmpl, copy);
  return status == 0;
}

bool ddf::create(const std::string& setName, const iddf& tmpl, bool copy) {
  closeHeld();
  mode = 2;
  if (tmpl.Status() <= 0 && status == ddf_status::closed) {
    const std::string before = file;
    file = setName;
    if (!takeLock()) {
      if (oserr == ENOENT) status = ddf_status::createFailed;
      file = before;
      return false;
    }
    init(setName, tmpl, copy);
    file = setName;
    status = ddf_status::good;
  } else {
    status = ddf_status::createFailed;
  }
  return status == 0;
}

bool ddf::close(int form) {
  if (status > 0) return status == ddf_status::closed;
  if (form != 0) {
    status = form == ddf_form::bz ? ddf_status::formNotRead : ddf_status::notDdf;
    return false;
  }
  if (!writeBack()) return false;
  clear_chans();
  releaseLock();
  return true;
}

void ddf::abandon() {
  for (chan* c : chans) c->abandon();
  clear_chans();
  releaseLock();
  oserr = 0;
  errFile.clear();
}

bool ddf::writeBack() {
  // The header must never describe samples that are not on disk. All channels' writes are
  // started before the first wait.
  for (chan* c : chans) {
    if (c->startSync() != 0) {
      fail(c->Status(), c->SysError(), c->Path());
      return false;
    }
  }
  for (chan* c : chans) {
    if (c->sync() != 0) {
      fail(c->Status(), c->SysError(), c->Path());
      return false;
    }
  }
  return replaceHeader();
}

bool ddf::replaceHeader() {
  std::ostringstream os;
  wrs(os, 0);
  const std::string text = os.str();
  std::string where;
  // In a folder that takes no new entry the header is rewritten in place, synced, as it can
  // be: the lock is then on the header itself or on a lock file made before.
  int e = headerLocked ? io::rewriteInPlace(file + ext, text.data(), text.size(), &where)
                       : io::replaceFile(file + ext, text.data(), text.size(), &where);
  if (!headerLocked && io::folderRefused(e) && io::accessPath(file + ext, W_OK) == 0)
    e = io::rewriteInPlace(file + ext, text.data(), text.size(), &where);
  if (e != 0) {
    fail(ddf_status::headerWriteFailed, e, where);
    return false;
  }
  return true;
}

chan* ddf::add(int channel, int code, int offset) {
  if (status > 0) return nullptr;
  // A code outside the table would be written as "***", which no reader takes back.
  if (code < 0 || code >= ddf_code::count) {
    status = ddf_status::codeRefused;
    return nullptr;
  }
  if (lchan(channel) >= 0) {
    status = ddf_status::channelExists;
    return nullptr;
  }
  std::unique_ptr<chan> c(new chan(file, channel, code, offset, mode));
  chans.push_back(c.get());
  return c.release();
}

chan* ddf::add(const chan* src, int channel) {
  if (status > 0 || src == nullptr) return nullptr;
  if (src->Code() < 0 || src->Code() >= ddf_code::count) {
    status = ddf_status::codeRefused;
    return nullptr;
  }
  if (lchan(channel < 0 ? src->Channel() : channel) >= 0) {
    status = ddf_status::channelExists;
    return nullptr;
  }
  std::unique_ptr<chan> c(new chan(file, *src, mode, channel));
  chans.push_back(c.get());
  return c.release();
}

bool ddf::remove(int channel) {
  if (status > 0) return false;
  const int i = lchan(channel);
  if (i < 0) {
    status = ddf_status::noSuchChannel;
    return false;
  }
  delete chans[static_cast<std::size_t>(i)];
  chans.erase(chans.begin() + i);
  return status == 0;
}

void ddf::takeError(const chan& c) {
  oserr = c.SysError();
  errFile = c.Path();
}

template <class T>
int ddf::write(int channel, int n, const T* values) {
  if (status > 0) return status;
  const int i = lchan(channel);
  status = i < 0 ? ddf_status::noChannel : chans[static_cast<std::size_t>(i)]->write(n, values);
  if (status > 0 && i >= 0) takeError(*chans[static_cast<std::size_t>(i)]);
  return status;
}

template <class T>
int ddf::rewrite(int channel, int n, const T* values, int index) {
  if (status > 0) return status;
  const int i = lchan(channel);
  status = i < 0 ? ddf_status::noChannel : chans[static_cast<std::size_t>(i)]->rewrite(n, values, index);
  if (status > 0 && i >= 0) takeError(*chans[static_cast<std::size_t>(i)]);
  return status;
}

// One sample goes alone, in channel order, wherever a channel may open its data file or fail
// (the first sample, and the first inside a channel's window); between those, each channel
// takes the whole stretch in one call, which writes the same bytes with the same status.
template <class T>
int ddf::rewriteBlock(int channels, int n, const T* const* columns, int index) {
  if (status > 0 || channels <= 0 || n <= 0) return status;
  const int count = static_cast<int>(std::min<long long>(n, static_cast<long long>(INT_MAX) - index + 1));
  int s = 0;
  while (s < count) {
    for (int j = 1; j <= channels; ++j) {
      if (rewrite(j, 1, columns[j - 1] + s, index + s) > 0) return status;
    }
    ++s;
    int run = count - s;
    // Every channel exists and is good here: the sample before went to all of them.
    for (int j = 1; j <= channels && run > 0; ++j)
      run = chans[static_cast<std::size_t>(lchan(j))]->steadyRun(index + s, run);
    if (run == 0) continue;
    for (int j = 1; j <= channels; ++j) {
      const chan& c = *chans[static_cast<std::size_t>(lchan(j))];
      status = chans[static_cast<std::size_t>(lchan(j))]->rewrite(run, columns[j - 1] + s, index + s);
      if (status > 0) {
        takeError(c);  // the system's reason, as a single write keeps it
        return status;
      }
    }
    s += run;
  }
  return status;
}

template int ddf::write<double>(int, int, const double*);
template int ddf::write<float>(int, int, const float*);
template int ddf::rewrite<double>(int, int, const double*, int);
template int ddf::rewrite<float>(int, int, const float*, int);
template int ddf::rewriteBlock<double>(int, int, const double* const*, int);
template int ddf::rewriteBlock<float>(int, int, const float* const*, int);
