// The words for a logger line that the reader cannot take: which field is wrong and what stands
// there, and the line itself in a form that is safe to show on a terminal. Called only for the
// few lines that are shown, never in the loop over good lines.
#pragma once

#include <cstddef>
#include <string>

#include "csv_read.h"

namespace csv {

// Most characters of a line that a message shows.
constexpr std::size_t shown_line = 80;

// The bytes [p, p + size) as a terminal shows them: printable ASCII as it is, '\\' doubled,
// tab, carriage return and NUL as \t, \r and \0, every other byte as \xNN. At most max
// characters; a text cut short ends in "...", within max.
std::string shownText(const char* p, std::size_t size, std::size_t max);

// What is wrong with the line [line, line + size) (without its line end), which scanLine
// refused for channels values or whose time stamp gives no date: bad.reason and bad.text.
// With cutOff (the file's last line, without line end) the reason says so.
void describeBadLine(const char* line, std::size_t size, int channels, bool cutOff, BadLine& bad);

}  // namespace csv
