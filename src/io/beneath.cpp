#include "beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "paths.h"
#include "retry.h"
#include "syscalls.h"

namespace io {

namespace {

// The walk, for kernels without openat2 (or a filter that refuses it): the path is taken one
// component at a time, each opened with O_NOFOLLOW relative to a folder already held, so
// nothing can be swapped in between. It follows the kernel's rules: repeated slashes are one;
// "." stays; ".." goes back to the folder held before (the one a link led to, too), and above
// root is refused; a link met on the way is read and its text put in front of what is left,
// at most 40 of them. The last component is opened with the caller's flags, a link there
// followed unless the caller asked O_NOFOLLOW (O_PATH | O_NOFOLLOW opens the link itself).
// Slashes after it ask for a folder: with O_CREAT that is EISDIR whatever is there; else the
// name must lead to a folder (a link followed even with O_NOFOLLOW), ENOTDIR when it does not.
// The folders held are the stack of the way down, root at the bottom.
int walkBeneath(int rootFd, const std::string& rel, int flags, mode_t mode, UniqueFd& out) {
  if (rel.empty()) return ENOENT;
  std::vector<UniqueFd> down;  // the folders below root on the way, the last one current
  const auto current = [&] { return down.empty() ? rootFd : down.back().get(); };
  const bool nofollow = (flags & O_NOFOLLOW) != 0;
  std::string left = rel;  // what is still to resolve
  int links = 0;
  for (;;) {
    if (left[0] == '/') return EXDEV;  // an absolute path or an absolute link
    const std::size_t slash = left.find('/');
    const std::size_t next = slash == std::string::npos ? std::string::npos : left.find_first_not_of('/', slash);
    const std::string part = left.substr(0, slash);
    const bool last = next == std::string::npos;
    const bool folder = last && slash != std::string::npos;  // slashes after the last name
    left = last ? std::string() : left.substr(next);
    if (part == "." || part == "..") {
      if (part == "..") {
        if (down.empty()) return EXDEV;
        down.pop_back();
      }
      if (!last) continue;
      return openAt(current(), ".", flags, mode, out);
    }
    int e;
    if (last && folder && (flags & O_CREAT)) return EISDIR;
    if (last && !folder) {
      UniqueFd fd;
      e = openAt(current(), part, flags | O_NOFOLLOW, mode, fd);
      // O_PATH | O_NOFOLLOW opens a link itself instead of failing: a link to follow.
      struct stat st;
      if (e == 0 && (flags & O_PATH) && !nofollow && statFd(fd.get(), st) == 0 && S_ISLNK(st.st_mode))
        e = ELOOP;
      if (e == 0) out = std::move(fd);
      // A link stops the open with ELOOP, or ENOTDIR where O_DIRECTORY was asked.
      if (nofollow || !(e == ELOOP || (e == ENOTDIR && (flags & O_DIRECTORY)))) return e;
    } else {
      UniqueFd fd;
      e = openAt(current(), part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd);
      if (e == 0) {
        down.push_back(std::move(fd));
        if (!last) continue;
        return openAt(current(), ".", flags & ~O_NOFOLLOW, mode, out);
      }
      if (e != ENOTDIR) return e;
    }
    // A link (or no folder at all): read it and resolve its text from the current folder,
    // what was asked of the name (a folder) going with it.
    std::string target;
    const int stopped = e;
    e = readLinkAt(current(), part, target);
    if (e == EINVAL) return stopped;  // not a link after all
    if (e != 0) return e;
    if (++links > 40) return ELOOP;
    if (target.empty()) return ENOENT;
    left = target + (folder ? "/" : last ? "" : "/" + left);
  }
}

}  // namespace

int openBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode,
                UniqueFd& fd, bool kernelFirst) {
  UniqueFd rootFd;
  if (const int e = openFile(root.empty() ? "." : root, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, rootFd))
    return e;
  if (kernelFirst) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    // O_TMPFILE holds the bits of O_DIRECTORY: a mode goes only with a file to be made.
    how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    // A path with ".." is refused with EAGAIN when a rename or a mount anywhere on the system
    // came during its lookup (the kernel cannot be sure that ".." stayed beneath): it is
    // asked again, and the walk decides where that keeps happening.
    int got = -1;
    for (int tries = 0; tries < 3; ++tries) {
      got = retried([&] { return sys.openat2(rootFd.get(), rel.c_str(), &how, sizeof how); });
      if (got >= 0 || errno != EAGAIN) break;
    }
    if (got >= 0) {
      fd.reset(got);
      return 0;
    }
    // No openat2 here (an old kernel, or a filter that forbids it): walk instead.
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN) return errno;
  }
  return walkBeneath(rootFd.get(), rel, flags, mode, fd);
}

std::string partBeneath(const std::string& path, const std::string& root) {
  if (root == ".") return path.empty() || path[0] == '/' ? std::string() : path;
  const std::string prefix = root == "/" ? root : root + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
             ? path.substr(prefix.size())
             : std::string();
}

}  // namespace io
