#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "fd.h"
#include "retry.h"
#include "syscalls.h"

namespace io {

int statPath(const std::string& path, struct stat& st) {
  return errorOf([&] { return sys.stat(path.c_str(), &st); });
}

int lstatPath(const std::string& path, struct stat& st) {
  return errorOf([&] { return sys.lstat(path.c_str(), &st); });
}

int statAt(int dir, const std::string& name, struct stat& st, int flags) {
  return errorOf([&] { return sys.fstatat(dir, name.c_str(), &st, flags); });
}

int accessAt(int dir, const std::string& name, int mode, int flags) {
  return errorOf([&] { return sys.faccessat(dir, name.c_str(), mode, flags); });
}

int accessPath(const std::string& path, int mode) {
  return errorOf([&] { return sys.access(path.c_str(), mode); });
}

int readLinkAt(int dir, const std::string& path, std::string& target) {
  char buf[PATH_MAX];
  const ssize_t n = retried([&] { return sys.readlinkat(dir, path.c_str(), buf, sizeof buf); });
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) >= sizeof buf) return ENAMETOOLONG;
  target.assign(buf, static_cast<std::size_t>(n));
  return 0;
}

int readLink(const std::string& path, std::string& target) { return readLinkAt(AT_FDCWD, path, target); }

int renamePath(const std::string& from, const std::string& to, unsigned flags) {
  if (flags == 0) return errorOf([&] { return sys.rename(from.c_str(), to.c_str()); });
  return errorOf([&] { return sys.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags); });
}

int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, unsigned flags) {
  if (flags == 0) return errorOf([&] { return sys.renameat(fromDir, from.c_str(), toDir, to.c_str()); });
  return errorOf([&] { return sys.renameat2(fromDir, from.c_str(), toDir, to.c_str(), flags); });
}

int removeFile(const std::string& path) {
  return errorOf([&] { return sys.unlink(path.c_str()); });
}

int removeAt(int dir, const std::string& name, int flags) {
  return errorOf([&] { return sys.unlinkat(dir, name.c_str(), flags); });
}

int makeFolder(const std::string& path, mode_t mode) {
  return errorOf([&] { return sys.mkdir(path.c_str(), mode); });
}

int removeFolder(const std::string& path) {
  return errorOf([&] { return sys.rmdir(path.c_str()); });
}

int listFolder(int dir, std::vector<std::string>& names) {
  // The listing reads through a descriptor of its own: closedir closes it, dir stays open.
  const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return errno;
  DIR* d = ::fdopendir(own);
  if (d == nullptr) {
    const int e = errno;
    (void)closeFd(own);
    return e;
  }
  ::rewinddir(d);
  int e = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      e = errno;
      break;
    }
    const std::string n = entry->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return e;
}

int listFolder(const std::string& path, std::vector<std::string>& names) {
  UniqueFd fd;
  if (const int e = openFile(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd)) return e;
  return listFolder(fd.get(), names);
}

}  // namespace io
