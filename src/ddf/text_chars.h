// Character classes of the POSIX locale, independent of the process locale. Bytes from 0x80
// up belong to no class.
#pragma once

namespace ddf_text {

// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A-Z, a-z, 0-9.
inline bool isAlnum(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline int toLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace ddf_text
