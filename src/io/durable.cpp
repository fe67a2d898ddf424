#include "durable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fd.h"

namespace io {

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int syncDirectory(const std::string& dir) {
  const UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return errno;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

std::string followLinks(const std::string& path) {
  std::string at = path;
  std::vector<char> buf(4096);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return at;
    const std::string link(buf.data(), static_cast<std::size_t>(n));
    at = link[0] == '/' ? link : directoryOf(at) + "/" + link;
  }
  return at;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sameFile(sa, sb);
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
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// The temporary file of a replace, tmp in the folder dir, created or taken over, locked and
// empty. A file found there belongs to a replace under way (its lock is held: wait for it) or
// to a writer that died (its lock was dropped with it: it is removed and made afresh, so the
// new file gets the mode and owner of this process). Whatever else is found there (a link, a
// FIFO, a device: planted, in a folder others may write) is removed unopened, and a file
// found there is opened only for reading, to wait on its lock: nothing that was there before
// is ever written or followed. The inode is checked after the lock is had, since the writer
// waited for may have renamed it away meanwhile.
int takeTemp(int dir, const std::string& tmp, UniqueFd& out) {
  for (int tries = 0; tries < 100; ++tries) {
    UniqueFd fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    const bool made = fd.ok();
    if (!made) {
      if (errno != EEXIST) return errno;
      struct stat st;
      if (const int e = lstatIn(dir, tmp, st)) {
        if (e == ENOENT) continue;  // renamed away just now
        return e;
      }
      if (!S_ISREG(st.st_mode)) {
        if (::unlinkat(dir, tmp.c_str(), 0) != 0 && errno != ENOENT) return errno;
        continue;
      }
      fd = UniqueFd(::openat(dir, tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
      if (!fd.ok()) {
        if (errno == ENOENT || errno == ELOOP) continue;  // renamed away or swapped just now
        return errno;
      }
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return errno;
    }
    struct stat mine, there;
    if (::fstat(fd.get(), &mine) != 0) return errno;
    if (lstatIn(dir, tmp, there) != 0 || !sameFile(mine, there)) continue;
    if (!made) {
      // Left by a writer that is gone: remove it, start again.
      if (::unlinkat(dir, tmp.c_str(), 0) != 0) return errno;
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
  const std::string target = followLinks(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (::access(target.c_str(), W_OK) != 0) return errno;
  } else if (errno != ENOENT) {
    return errno;
  }
  if (::access(directoryOf(target).c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

int replaceIn(int dir, const std::string& name, const void* data, std::size_t n) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
  struct stat st;
  const int missing = lstatIn(dir, name, st);
  if (missing != 0 && missing != ENOENT) return missing;
  // A file there keeps its permission bits (and, for root, its owner); a file that may not be
  // written keeps its contents, as it would on a rewrite in place. Anything else there, a
  // link above all, is replaced as if the name were free.
  const bool keep = missing == 0 && S_ISREG(st.st_mode);
  if (missing == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  if (keep && ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) return errno;

  const std::string tmp = nameOf(tempFileFor(name));
  UniqueFd fd;
  if (const int e = takeTemp(dir, tmp, fd)) return e;
  int error = 0;
  if (keep) {
    if (::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
      (void)::fchown(fd.get(), st.st_uid, st.st_gid);
    if (::fchmod(fd.get(), st.st_mode & 0777) != 0) error = errno;
  }
  if (error == 0 && !writeAll(fd.get(), data, n)) error = errno;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0 && ::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(dir, tmp.c_str(), 0);  // still ours: the lock is held until fd closes
    return error;
  }
  if (!fd.close()) return errno;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  if (::fsync(dir) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

int replaceFile(const std::string& path, const void* data, std::size_t n, std::string* failedPath) {
  const std::string target = followLinks(path), folder = directoryOf(target);
  auto fail = [&](int error, const std::string& file) {
    if (failedPath) *failedPath = file;
    return error;
  };
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return fail(errno, target);
  if (const int e = replaceIn(dir.get(), nameOf(target), data, n)) return fail(e, target);
  return 0;
}

int rewriteInPlace(const std::string& path, const void* data, std::size_t n, std::string* failedPath) {
  auto fail = [&](int error) {
    if (failedPath) *failedPath = path;
    return error;
  };
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.ok()) return fail(errno);
  const char* p = static_cast<const char*>(data);
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::pwrite(fd.get(), p + done, n - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return fail(w < 0 ? errno : EIO);
    done += static_cast<std::size_t>(w);
  }
  while (::ftruncate(fd.get(), static_cast<off_t>(n)) != 0)
    if (errno != EINTR) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  return 0;
}

}  // namespace io
