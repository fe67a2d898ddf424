// The DT log: one line, the date of the last sample.
#pragma once

#include <string>

// Writes the DT log line, the date text (form 3) and a line end, through io::replaceFile: a
// crash leaves the old line or the new one, a symbolic link is replaced where it points.
// 0 or the errno of the failed step.
int writeDtLog(const std::string& path, const std::string& dateText);
