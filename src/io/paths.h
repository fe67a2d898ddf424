// The calls on file names that every program of the system makes through the table of
// system calls (syscalls.h). Each returns 0 or the errno of the failure (fd.h); an
// interrupted call is made again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace io {

// stat(2), which follows links, and lstat(2), which does not.
int statPath(const std::string& path, struct stat& st);
int lstatPath(const std::string& path, struct stat& st);
// fstatat(2) of name in the folder dir (flags AT_SYMLINK_NOFOLLOW: lstat).
int statAt(int dir, const std::string& name, struct stat& st, int flags);
// access(2): 0 when the caller may (R_OK, W_OK, X_OK, F_OK); accessAt: faccessat(2).
int accessPath(const std::string& path, int mode);
int accessAt(int dir, const std::string& name, int mode, int flags);
// The text of the symbolic link path (readLinkAt: relative to the folder dir).
int readLink(const std::string& path, std::string& target);
int readLinkAt(int dir, const std::string& path, std::string& target);
// rename(2); with flags (RENAME_NOREPLACE, RENAME_EXCHANGE) renameat2(2). renameAt: names in
// the folders fromDir and toDir, renameat(2) or with flags renameat2(2).
int renamePath(const std::string& from, const std::string& to, unsigned flags = 0);
int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
             unsigned flags = 0);
// unlink(2), and unlinkat(2) of a name in the folder dir (flags AT_REMOVEDIR for a folder).
int removeFile(const std::string& path);
int removeAt(int dir, const std::string& name, int flags);
// mkdir(2) and rmdir(2).
int makeFolder(const std::string& path, mode_t mode);
int removeFolder(const std::string& path);
// The names in the folder path (or the open folder dir), "." and ".." left out, in the order
// the folder gives them, appended to names.
int listFolder(const std::string& path, std::vector<std::string>& names);
int listFolder(int dir, std::vector<std::string>& names);

}  // namespace io
