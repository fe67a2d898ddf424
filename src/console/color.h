// ANSI SGR colouring of console text.
//
// Four name-to-code tables and rize(), which wraps a text in an opening sequence
// ESC [ set ; background ; foreground m and a closing sequence ESC [ reset m.
// Names are matched exactly, case included; an unknown name falls back to the
// table's neutral entry.
#pragma once

#include <map>
#include <string>

namespace color {

using table = std::map<std::string, std::string>;

// Foreground codes 30-37 and the bright 90-97, plus "Default" (39).
extern const table color_foreground;
// Background codes 40-47 and the bright 100-107, plus "Default" (49).
// The key for 45 is spelled "Megenta"; callers rely on that spelling.
extern const table color_background;
// Attributes switched on by the opening sequence, "Default" (0) first.
extern const table formatting_set;
// Attributes switched off by the closing sequence, "All" (0) first. Bold resets with 21.
extern const table formatting_reset;

// Returns text between the opening and the closing sequence chosen by the four names.
// Unknown names give "Default" (foreground, background, set) and "All" (reset).
// No line end is added, and the sequences are produced whatever the output is.
std::string rize(const std::string& text, std::string foreground, std::string background,
                 std::string set, std::string reset);

// False when the environment variable NO_COLOR is set to a non-empty value: the programs then
// write no escape sequence at all. Read at the first call.
bool enabled();

// rize() while colours are enabled, else the text unchanged. The programs colour through this.
std::string paint(const std::string& text, std::string foreground, std::string background,
                  std::string set, std::string reset);

}  // namespace color
