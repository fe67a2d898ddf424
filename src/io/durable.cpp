#include "durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fd.h"
#include "lock.h"
#include "paths.h"
#include "retry.h"
#include "syscalls.h"

namespace io {

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int syncDirectory(const std::string& dir) {
  UniqueFd fd;
  if (const int e = openFile(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd)) return e;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  const int e = syncFile(fd.get());
  return e == EINVAL || e == EROFS ? 0 : e;
}

int followLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    std::string link;
    const int e = lstatPath(target, st);
    if (e == ENOENT || (e == 0 && !S_ISLNK(st.st_mode))) return 0;
    if (e != 0) return e;
    if (const int r = readLink(target, link)) return r;
    if (link.empty()) return 0;
    target = link[0] == '/' ? link : directoryOf(target) + "/" + link;
  }
  return 0;
}

int sameFile(const std::string& a, const std::string& b, bool& same, std::string* failedPath) {
  same = false;
  struct stat sa, sb;
  int e = statPath(a, sa);
  if (e == 0) {
    e = statPath(b, sb);
    if (e != 0 && failedPath) *failedPath = b;
  } else if (failedPath) {
    *failedPath = a;
  }
  if (e == ENOENT) return 0;
  if (e == 0) same = sameFile(sa, sb);
  return e;
}

std::string hiddenSibling(const std::string& path, const std::string& suffix) {
  const auto slash = path.find_last_of('/');
  const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(at);
  std::string hidden = "." + name + suffix;
  if (hidden.size() > NAME_MAX) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char hex[18];
    std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(h));
    const std::size_t keep = NAME_MAX - 1 - 17 - std::min<std::size_t>(suffix.size(), 200);
    hidden = "." + name.substr(0, keep) + hex + suffix;
  }
  return path.substr(0, at) + hidden;
}

std::string tempFileFor(const std::string& target) { return hiddenSibling(target, ".tmp"); }

namespace {

// The file name in the folder dir, not following a link: 0 or the errno.
int lstatIn(int dir, const std::string& name, struct stat& st) {
  return statAt(dir, name, st, AT_SYMLINK_NOFOLLOW);
}

// The temporary file of a replace, tmp in the folder dir, created or taken over, locked and
// empty. A file found there belongs to a replace under way (its lock is held: wait for it) or
// to a writer that died (its lock was dropped with it: it is removed and made afresh, so the
// new file gets the mode and owner of this process). Whatever else is found there (a link, a
// FIFO, a device: planted, in a folder others may write) is removed unopened, and a file
// found there is opened only for reading, to wait on its lock: nothing that was there before
// is ever written or followed. The inode is checked after the lock is had, since the writer
// waited for may have renamed it away meanwhile. A writer holds the lock for a write, a sync
// and a rename, so the wait is bounded (tempLockWaitMs): a lock held longer is someone's who
// can write the folder and means to stall its writers, and the replace fails with EWOULDBLOCK.
int takeTemp(int dir, const std::string& tmp, UniqueFd& out) {
  for (int tries = 0; tries < 100; ++tries) {
    UniqueFd fd;
    int e = openAt(dir, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666, fd);
    const bool made = e == 0;
    if (!made) {
      if (e != EEXIST) return e;
      struct stat st;
      e = lstatIn(dir, tmp, st);
      if (e == ENOENT) continue;  // renamed away just now
      if (e != 0) return e;
      if (!S_ISREG(st.st_mode)) {
        e = removeAt(dir, tmp, 0);
        if (e != 0 && e != ENOENT) return e;
        continue;
      }
      e = openAt(dir, tmp, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, fd);
      if (e == ENOENT || e == ELOOP) continue;  // renamed away or swapped just now
      if (e != 0) return e;
    }
    struct stat mine, there;
    e = lock(fd.get(), tempLockWaitMs);
    if (e == ETIMEDOUT) e = EWOULDBLOCK;
    if (e == 0) e = statFd(fd.get(), mine);
    if (e == 0) e = lstatIn(dir, tmp, there);
    if (e == ENOENT || (e == 0 && !sameFile(mine, there))) continue;  // renamed away meanwhile
    if (e != 0) {
      if (made) (void)removeAt(dir, tmp, 0);  // made just now: nobody else's
      return e;
    }
    if (!made) {
      // Left by a writer that is gone: remove it, start again.
      if (const int r = removeAt(dir, tmp, 0)) return r;
      continue;
    }
    out = std::move(fd);
    return 0;
  }
  return EAGAIN;
}

// The name of a file in its folder: what follows the last '/'.
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

int replaceable(const std::string& path) {
  std::string target;
  if (const int e = followLinks(path, target)) return e;
  struct stat st;
  if (const int e = statPath(target, st)) {
    if (e != ENOENT) return e;
  } else {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (const int w = accessPath(target, W_OK)) return w;
  }
  return accessPath(directoryOf(target), W_OK | X_OK);
}

int replaceIn(int dir, const std::string& name, const void* data, std::size_t n, std::string* failedName) {
  if (failedName) *failedName = name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
  struct stat st;
  const int missing = lstatIn(dir, name, st);
  if (missing != 0 && missing != ENOENT) return missing;
  // A file there keeps its permission bits (and, for root, its owner); a file that may not be
  // written keeps its contents, as it would on a rewrite in place. Anything else there, a
  // link above all, is replaced as if the name were free.
  const bool keep = missing == 0 && S_ISREG(st.st_mode);
  if (missing == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  if (keep)
    if (const int e = accessAt(dir, name, W_OK, AT_EACCESS)) return e;

  const std::string tmp = nameOf(tempFileFor(name));
  UniqueFd fd;
  if (const int e = takeTemp(dir, tmp, fd)) {
    if (e == EWOULDBLOCK && failedName) *failedName = tmp;  // the file to look at is that one
    return e;
  }
  int error = 0;
  if (keep) {
    if (::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
      (void)errorOf([&] { return sys.fchown(fd.get(), st.st_uid, st.st_gid); });
    error = errorOf([&] { return sys.fchmod(fd.get(), st.st_mode & 0777); });
  }
  if (error == 0) error = writeAll(fd.get(), data, n);
  if (error == 0) error = syncFile(fd.get());
  if (error == 0) error = renameAt(dir, tmp, dir, name);
  if (error != 0) {
    (void)removeAt(dir, tmp, 0);  // still ours: the lock is held until fd closes
    return error;
  }
  if (const int e = fd.close()) return e;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  const int e = syncFile(dir);
  return e == EINVAL || e == EROFS ? 0 : e;
}

int replaceFile(const std::string& path, const void* data, std::size_t n, std::string* failedPath) {
  auto fail = [&](int error, const std::string& file) {
    if (failedPath) *failedPath = file;
    return error;
  };
  std::string target;
  if (const int e = followLinks(path, target)) return fail(e, path);
  UniqueFd dir;
  if (const int e = openFile(directoryOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, dir))
    return fail(e, target);
  std::string name;
  if (const int e = replaceIn(dir.get(), nameOf(target), data, n, &name))
    return fail(e, target.substr(0, target.size() - nameOf(target).size()) + name);
  return 0;
}

int rewriteInPlace(const std::string& path, const void* data, std::size_t n, std::string* failedPath) {
  auto fail = [&](int error) {
    if (failedPath) *failedPath = path;
    return error;
  };
  UniqueFd fd;
  int e = openFile(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, fd);
  if (e == 0) e = writeAllAt(fd.get(), data, n, 0);
  if (e == 0) e = truncateFile(fd.get(), static_cast<off_t>(n));
  if (e == 0) e = syncFile(fd.get());
  if (e == 0) e = fd.close();
  return e == 0 ? 0 : fail(e);
}

}  // namespace io
