#include "dtlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/durable.h"
#include "io/fd.h"

int writeDtLog(const std::string& path, const std::string& dateText) {
  const std::string line = dateText + '\n';
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return io::replaceFile(path, line.data(), line.size());
  if (S_ISREG(st.st_mode)) {
    const int e = io::replaceFile(path, line.data(), line.size());
    // A folder that takes no new entry, around a DT log that may be written: in place.
    if (io::folderRefused(e) && ::access(path.c_str(), W_OK) == 0)
      return io::rewriteInPlace(path, line.data(), line.size());
    return e;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  io::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return errno;
  if (!io::writeAll(fd.get(), line.data(), line.size())) return errno;
  return fd.close() ? 0 : errno;
}
