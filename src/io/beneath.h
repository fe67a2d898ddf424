// Opening a file so that it stays beneath a folder: every component of the relative path,
// symbolic links included, must resolve inside the folder. Used for the files a data set
// writes, which a header names but may not lead out of its folder.
#pragma once

#include <sys/types.h>

#include <string>

#include "fd.h"

namespace io {

// Opens rel, a path relative to the folder root, with open(2) flags and mode, resolving it
// beneath root: ".." above root, an absolute path or an absolute symbolic link, or a relative
// link that leads out, fails with EXDEV; nothing outside is created or touched. The kernel
// resolves it where it can (openat2 with RESOLVE_BENEATH); where it cannot, the path is walked
// one component at a time with O_NOFOLLOW from folders already held, links read and resolved
// as the kernel would, with the same outcome.
// kernelFirst false takes the walk at once (for the tests). 0 with fd holding the descriptor,
// or the errno; a root that cannot be opened gives its own.
int openBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode,
                UniqueFd& fd, bool kernelFirst = true);

// The part of path beneath the folder root, for openBeneath: what follows root + "/" (root
// "/": what follows "/"; root ".": a relative path itself). Empty when path does not begin
// with root.
std::string partBeneath(const std::string& path, const std::string& root);

}  // namespace io
