/*
 * Puts one line at a path in the way that suits what stands there: a replacement for a missing or
 * regular file, a plain write into anything else but a folder.
 */
#include "dtlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/durable.h"
#include "io/fd.h"
#include "io/paths.h"

int writeDtLog(const std::string& path, const std::string& dateText, std::string& failedPath) {
  failedPath = path;
  const std::string line = dateText + '\n';
  struct stat st;
  // Every failed stat returns here, so st is filled for the type checks below.
  if (const int e = io::statPath(path, st))
    return e == ENOENT ? io::replaceFile(path, line.data(), line.size(), &failedPath) : e;
  if (S_ISREG(st.st_mode)) {
    const int e = io::replaceFile(path, line.data(), line.size(), &failedPath);
    // A folder that takes no new entry, around a DT log that may be written: in place.
    if (io::folderRefused(e) && io::accessPath(path, W_OK) == 0) {
      failedPath = path;
      return io::rewriteInPlace(path, line.data(), line.size());
    }
    return e;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  io::UniqueFd fd;
  int e = io::openFile(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, fd);
  if (e == 0) e = io::writeAll(fd.get(), line.data(), line.size());
  // The first error is kept; after a full write the result of the close decides.
  return e != 0 ? e : fd.close();
}
