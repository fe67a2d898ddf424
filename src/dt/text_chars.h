// Character classes of the POSIX locale, by hand so that no locale can change them. They take
// a char or what a stream's get() gives; bytes from 0x80 up (negative as a char) and EOF
// belong to no class and are not converted.
#pragma once

namespace chars {

// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
// A-Z, a-z, 0-9.
inline bool isAlnum(int c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline int toLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
inline int toUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Takes characters from an input stream until one is not white space or the stream fails;
// gives the last one taken.
template <class Stream>
int getNonSpace(Stream& is) {
  int c;
  do {
    c = is.get();
  } while (is && isSpace(c));
  return c;
}

}  // namespace chars
