// The DT log: one line, the date of the last sample.
#pragma once

#include <string>

// Replaces the file at path with text, atomically: text goes to a new file beside it,
// is synced, and that file is renamed over path, so a crash leaves either the old or the
// new contents. The new file keeps the mode of the one it replaces (0666 less the umask
// for a new one). False when any step fails; no temporary file is left behind then.
bool replaceFile(const std::string& path, const std::string& text);

// Writes the DT log line: the date text (form 3) and a line end.
bool writeDtLog(const std::string& path, const std::string& dateText);
