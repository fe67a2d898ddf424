// Appending one file to another, byte for byte.
#pragma once

#include <string>

struct AppendResult {
  enum Status {
    ok,
    target_open_failed,  // the long file could not be opened or created for appending
    source_open_failed,  // the latest file could not be opened
    same_file,           // both paths name one file: the copy would read what it writes
    read_failed,
    write_failed,
  } status;
  int error;  // errno of the failed call, 0 for ok and same_file
};

// Appends the bytes of source to the end of target. target is opened (and created when
// missing) first, so it exists afterwards even when source cannot be read. Paths are used
// as given. A regular target file is cut back to its old length when the copy fails midway,
// so it never ends in a piece of the latest file that the next append would run on from.
AppendResult appendFile(const std::string& source, const std::string& target);

// One line naming the failed append with both paths and the reason.
std::string describe(const AppendResult& r, const std::string& source, const std::string& target);
