// The DT log: one line, the date of the last sample.
#pragma once

#include <string>

// Writes the DT log line, the date text (form 3) and a line end, through io::replaceFile: a
// crash leaves the old line or the new one, a symbolic link is replaced where it points.
// A DT log that exists and is no regular file (a FIFO, a device; links followed) is never
// replaced: the line is written into it in place, opened without blocking, so a FIFO without
// a reader fails (ENXIO) at once. A folder is refused (EISDIR). A DT log in a folder that
// takes no new entry (replaceFile cannot make its temporary file there) is rewritten in place
// and synced, when it may be written. 0 or the errno of the failed step, with failedPath the
// file it concerned: path, or the temporary file of the replace when another holds its lock
// (io::replaceFile).
int writeDtLog(const std::string& path, const std::string& dateText, std::string& failedPath);
