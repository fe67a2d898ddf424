// Durable file work: nothing on disk half-written.
//
// replaceFile writes the new contents to a temporary file beside the target, syncs it, renames
// it over the target and syncs the folder, so a crash leaves the old contents or the new ones
// and never a mix. The temporary name is fixed per target (".NAME.tmp" in the target's
// folder) and every writer takes an advisory lock on it while it writes; a file left there by
// a writer that was killed is taken over, and renamed away, by the next replace of the same
// target. A writer waits at most tempLockWaitMs for another's lock on it: whoever may write
// the folder can make that file and hold its lock for ever, and a job must not hang on it.
// Paths are split the operating system's way, at '/' only.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace io {

// The folder that holds path: the text before its last '/', "/" for a file in the root, "."
// when there is no '/'.
std::string directoryOf(const std::string& path);

// Syncs the folder dir, so that a rename or a new entry in it is on disk. 0 or errno.
int syncDirectory(const std::string& dir);

// The file that path names once its symbolic links are followed (each link read relative to
// the folder that holds it), at most 40 of them; the path itself when it is no link. The
// target may name a file that does not exist yet (a dangling link). 0, or the errno of a
// link that could not be looked at or read (a missing file is no failure).
int followLinks(const std::string& path, std::string& target);

// The same file: the same device and inode.
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
// same: both paths name one existing file (links followed). 0, or the errno of a path that
// could not be looked at (a missing file is no failure: it is nobody's same file); where
// given, *failedPath is then that path.
int sameFile(const std::string& a, const std::string& b, bool& same,
             std::string* failedPath = nullptr);

// A hidden name beside path: ".NAME" + suffix in path's folder. Where that would be longer
// than a file name may be (NAME_MAX, 255 bytes), NAME is cut and a hash of the whole name
// ends it instead (".NAME-CUT~0123456789abcdef" + suffix), so every name has its own.
std::string hiddenSibling(const std::string& path, const std::string& suffix);

// The temporary file that replaceFile(target, ...) writes: hiddenSibling(target, ".tmp").
std::string tempFileFor(const std::string& target);

// The longest wait, in milliseconds, for the lock of a temporary file that another holds.
// Its holder is a replace that writes, syncs and renames a small file; one that holds it
// longer is taken for a file planted to stall the writers of the folder.
constexpr long tempLockWaitMs = 5000;

// 0 when replaceFile(path, ...) would be allowed to replace the file: an existing target
// (links followed) is a regular file the caller may write, and its folder takes the temporary
// file. Else the errno that the replace would fail with.
int replaceable(const std::string& path);

// Replaces the file at path with the n bytes at data, atomically (see above). A symbolic link
// is replaced where it points; an existing target keeps its permission bits (and, for root,
// its owner), a new one gets 0666 less the umask; an existing target that the caller may not
// write is refused (EACCES) and left alone. Returns 0 or the errno of the failed step; where
// given, *failedPath is then the file it concerned: the target, or its temporary file when
// another still held that file's lock after tempLockWaitMs (EWOULDBLOCK; the file is left
// to its holder). Nothing this replace made is left behind on failure.
int replaceFile(const std::string& path, const void* data, std::size_t n,
                std::string* failedPath = nullptr);

// The same for the file name inside the folder held open as dir (a descriptor of the folder
// opened for reading), following no link at all: name is one component (EINVAL otherwise),
// a symbolic link or anything else that is no regular file at name is replaced by the new
// file, never followed, and the temporary file beside it is made anew wherever anything else
// stands at its name. So nothing outside the folder is written, whoever else may write in
// it. 0 or the errno of the failed step; where given, *failedName is then the name in dir of
// the file it concerned, as for replaceFile: name, or its temporary file's.
int replaceIn(int dir, const std::string& name, const void* data, std::size_t n,
              std::string* failedName = nullptr);

// Rewrites the existing file at path in place with the n bytes at data: written from its
// start, cut to n bytes and synced (fsync). Not atomic: for a file whose folder takes no new
// entry, where replaceFile cannot work. Returns 0 or the errno; *failedPath is then path.
int rewriteInPlace(const std::string& path, const void* data, std::size_t n,
                   std::string* failedPath = nullptr);

// True for the errors of a folder that takes no new entry (replaceFile's temporary file could
// not be made there): EACCES, EPERM, EROFS.
inline bool folderRefused(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace io
