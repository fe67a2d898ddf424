/*
 * Turns a status, an errno and a path into one sentence for the user. createFailure rules out a
 * missing or unwritable folder first and hands the rest to openFailure, which picks its words by
 * status and falls back to the status text. Where the errno does not settle the matter, the disk
 * is looked at again, so the answer describes the disk at the time of the call.
 */
#include "explain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codes.h"
#include "io/durable.h"
#include "io/fd.h"
#include "io/paths.h"
#include "iddf.h"

namespace ddf_explain {

namespace {

std::string reason(const std::string& file, int error) {
  return file + ": " + std::strerror(error);
}

// A missing file: its folder missing, or the file alone.
std::string missing(const std::string& file) {
  const std::string folder = io::directoryOf(file);
  struct stat st;
  // Only ENOENT blames the folder. If the folder cannot be looked at for another reason, the
  // message stays with the file.
  if (io::statPath(folder, st) == ENOENT) return "the folder '" + folder + "' does not exist";
  return reason(file, ENOENT);
}

}  // namespace

std::string openFailure(const std::string& setName, int status, int sysError,
                        const std::string& sysFile) {
  const std::string header = setName + iddf::ext;
  if (status == ddf_status::locked) {
    if (sysError == EWOULDBLOCK) return "another program holds the lock " + sysFile;
    return sysError != 0 ? reason(sysFile, sysError) : ddf_status::text(status);
  }
  if (status == ddf_status::unfinishedCreate) {
    // What is beside the header is no data set's: a person may remove it.
    if (sysError == 0) return sysFile + " is not a plain file: remove it (a create leaves only plain files there)";
    if (sysError == ENOTDIR) return sysFile + " is not a folder: remove it";
    return reason(sysFile, sysError);
  }
  if (status == ddf_status::headerMissing) {
    // The open's own failure, where the header is there but could not be looked at or read.
    if (sysError != 0 && sysError != ENOENT) return reason(sysFile.empty() ? header : sysFile, sysError);
    struct stat st;
    if (const int e = io::statPath(header, st)) return e == ENOENT ? missing(header) : reason(header, e);
    if (!S_ISREG(st.st_mode)) return header + " is not a regular file";
    io::UniqueFd fd;
    // Opened only to learn the errno; nothing is read. If it opens now, the status text is all
    // that is left to tell.
    if (const int e = io::openFile(header, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd)) return reason(header, e);
    return header + ": " + ddf_status::text(status);
  }
  std::string why = ddf_status::text(status);
  if (sysError != 0) why += ": " + reason(sysFile.empty() ? header : sysFile, sysError);
  return header + ": " + why;
}

std::string createFailure(const std::string& setName, int status, int sysError,
                          const std::string& sysFile) {
  const std::string folder = io::directoryOf(setName);
  struct stat st;
  // Asked before the status is considered, so a missing folder outranks whatever failure was
  // passed in.
  if (io::statPath(folder, st) == ENOENT)
    return "the folder '" + folder + "' does not exist (make it first: mkdir -p " + folder + ")";
  if (sysError == EACCES || sysError == EPERM || sysError == EROFS) {
    // A refused permission may concern a file rather than its folder; when the folder proves
    // writable, openFailure names the file instead.
    if (const int e = io::accessPath(folder, W_OK))
      return "the folder '" + folder + "' may not be written: " + std::strerror(e);
  }
  return openFailure(setName, status, sysError, sysFile);
}

}  // namespace ddf_explain
