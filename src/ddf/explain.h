// The words behind a failed open or create, for the second line of a program's message: the
// file concerned and the system's reason, found again on disk where the status alone does not
// tell them (a header that is missing, unreadable or not a file). Nothing here prints.
#pragma once

#include <string>

namespace ddf_explain {

// Why data set setName (its header setName + ".ddf") did not open with status, given the
// SysError() and SysErrorFile() of the data set (0 and "" for a header read on its own):
// "st/X_2025.ddf: No such file or directory", "the folder 'st' does not exist",
// "st/X_2025.ddf is not a regular file", "another program holds the lock st/X_2025.lock",
// "st/.X_2025.new/sub is not a plain file: remove it (...)" (unfinishedCreate), else the
// status text with the system's reason.
std::string openFailure(const std::string& setName, int status, int sysError,
                        const std::string& sysFile);

// Why a create of setName failed with status: a missing folder or one that may not be
// written is named, else as openFailure.
std::string createFailure(const std::string& setName, int status, int sysError,
                          const std::string& sysFile);

}  // namespace ddf_explain
