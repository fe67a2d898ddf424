// Text of data sets (names, units, paths, header values: any bytes) made safe for the formats
// `ddf` writes for other programs. Every such form (these, and xmlText for the pages and plots)
// reads the bytes by one rule, utf8Text's: the text as it is where the whole of it is UTF-8,
// else every byte one Latin-1 character; so what they write is always valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace ddftool {

// The length of the well-formed UTF-8 sequence of 1 to 4 bytes at p (n bytes left): no
// overlong form, no surrogate, nothing past U+10FFFF; 0 when there is none.
int utf8Sequence(const unsigned char* p, std::size_t n);

// s as UTF-8: unchanged when it is well-formed UTF-8, else each byte taken as Latin-1.
std::string utf8Text(const std::string& s);

// Text for a terminal: every control character written as \xHH, one escape per byte (ESC
// "\x1b", a C1 control such as U+009B "\xc2\x9b" in UTF-8 text, "\x9b" in Latin-1 text),
// so that no header text can move the cursor, retitle the window or clear the screen; line
// feeds stay when lineBreaks. Every other byte is kept as it is.
std::string terminalText(const std::string& s, bool lineBreaks = false);

// The shortest decimal text that reads back to v ("12.1", "1e-07"); integral values without
// a fraction. Not for NaN or infinities.
std::string shortNumber(double v);

// JSON: a string with its quotes, every control character escaped; a number, or null for NaN
// and the infinities.
std::string jsonString(const std::string& s);
std::string jsonNumber(double v);

// Prometheus text format: a label value (without its quotes) with \, " and line feed escaped;
// a sample value ("NaN", "+Inf", "-Inf" as the format spells them); a comment line's text,
// line breaks made blanks.
std::string promLabel(const std::string& s);
std::string promNumber(double v);
std::string promComment(const std::string& s);

// A monitoring plugin's performance data: a label in single quotes, with the quote, '=',
// '|' and control characters made '_'; a value in plain decimal form (no exponent).
std::string perfLabel(const std::string& s);
std::string perfNumber(double v);

}  // namespace ddftool
