/*
 * Turns arbitrary bytes and doubles into text that a terminal, JSON, Prometheus or a monitoring
 * plugin can take. The JSON, Prometheus and performance label writers first pass their string
 * through utf8Text, then escape or replace what their format reserves, so they can work byte by
 * byte on valid UTF-8. terminalText makes the same whole-string choice between UTF-8 and Latin-1
 * but keeps the original bytes. The number writers build on shortNumber and deal with what it
 * leaves open: non-finite values in JSON and Prometheus, exponents in performance data.
 */
#include "escape.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ddftool {

int utf8Sequence(const unsigned char* p, std::size_t n) {
  if (n == 0) return 0;
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  // Continuation bytes 80..bf, c0 and c1 (which could only start overlong forms) and f5..ff are no
  // lead bytes and get 0.
  const int len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
  // Must come before the loop, which reads up to p[len - 1].
  if (len == 0 || static_cast<std::size_t>(len) > n) return 0;
  for (int k = 1; k < len; ++k)
    if ((p[k] & 0xc0) != 0x80) return 0;
  const unsigned char d = p[1];
  if (len == 3 && ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0))) return 0;  // overlong, surrogates
  if (len == 4 && ((c == 0xf0 && d < 0x90) || (c == 0xf4 && d >= 0x90))) return 0;  // overlong, past U+10FFFF
  return len;
}

namespace {

bool wellFormed(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    const int len = utf8Sequence(p + i, s.size() - i);
    if (len == 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace

std::string utf8Text(const std::string& s) {
  if (wellFormed(s)) return s;
  std::string out;
  for (const unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Byte e9 becomes c3 a9: the top two bits go into the lead byte, the low six into the
      // continuation byte.
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::string terminalText(const std::string& s, bool lineBreaks) {
  // A control character under the reading utf8Text takes: U+0080..U+009F are C2 80..C2 9F in
  // UTF-8, the bytes 80..9F themselves in Latin-1.
  const bool utf8 = wellFormed(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Reading s[i + 1] stays inside the string because in well-formed text c2 always has a
    // continuation byte after it.
    const bool c1 = utf8 ? c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0 : c >= 0x80 && c < 0xa0;
    if ((c < 0x20 && !(lineBreaks && c == '\n')) || c == 0x7f || c1) {
      for (std::size_t k = 0; k < (utf8 && c1 ? 2u : 1u); ++k) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(s[i + k]));
        out += hex;
      }
      if (utf8 && c1) ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string shortNumber(double v) {
  char buf[40];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // 12.1 is tried as 1e+01, then 12, then 12.1, which reads back equal. 17 significant digits are
  // enough for every finite double.
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : utf8Text(s)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string jsonNumber(double v) { return std::isfinite(v) ? shortNumber(v) : "null"; }

std::string promLabel(const std::string& s) {
  std::string out;
  for (const char c : utf8Text(s)) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string promNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return shortNumber(v);
}

std::string promComment(const std::string& s) {
  std::string out = utf8Text(s);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string perfLabel(const std::string& s) {
  std::string out = "'";
  for (const unsigned char c : utf8Text(s)) out += c == '\'' || c == '=' || c == '|' || c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c);
  return out + "'";
}

std::string perfNumber(double v) {
  std::string s = shortNumber(v);
  if (s.find_first_of("eE") == std::string::npos) return s;
  // The plugin grammar has no exponent: the fewest fixed decimals that read back the same.
  char buf[400];
  // 1e-07 reads back at p = 7 as 0.0000001, while 1e+15 is done at p = 0. The smallest doubles,
  // near 5e-324, need 324 decimals, which the bound and the buffer both allow.
  for (int p = 0; p <= 340; ++p) {
    std::snprintf(buf, sizeof buf, "%.*f", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace ddftool
