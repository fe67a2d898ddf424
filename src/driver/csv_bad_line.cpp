/*
 * Reads a refused line a second time, field by field, to put into words the first thing that stops
 * it. describeBadLine stores the shown text and then asks three steps in turn: stampReason,
 * valuesReason, which goes on from the position the first one left, and dateReason. An empty
 * string from a step means it found nothing, so the first reason that is not empty stands. Bytes
 * quoted from the line pass through shownText, and nothing is kept between calls.
 */
#include "csv_bad_line.h"

#include "csv_scan.h"
#include "dt/text_chars.h"

namespace csv {
namespace {

using chars::isDigit;
using chars::isSpace;

const char* skipSpace(const char* p, const char* end) {
  while (p != end && isSpace(*p)) ++p;
  return p;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// What stands at p, after white space: a few bytes of it, or "the line end".
std::string found(const char* p, const char* end) {
  // The same skip as in the callers' own tests, so the quoted bytes begin at the one that stopped
  // the reading.
  p = skipSpace(p, end);
  if (p == end) return "the line end";
  return quoted(shownText(p, static_cast<std::size_t>(end - p), 12));
}

// The byte c as the messages quote it.
std::string shownChar(char c) { return quoted(shownText(&c, 1, 4)); }

// Whether [p, end) starts, after white space, with the form of a decimal number, so that a
// failed reading of it means its value is out of range.
bool numberForm(const char* p, const char* end) {
  p = skipSpace(p, end);
  if (p != end && (*p == '+' || *p == '-')) ++p;
  bool digits = false;
  while (p != end && isDigit(*p)) digits = ++p;
  // digits carries over from the whole part, so "5." and ".5" both count as numbers, while "-."
  // does not.
  if (p != end && *p == '.')
    for (++p; p != end && isDigit(*p);) digits = ++p;
  if (!digits) return false;
  if (p == end || (*p != 'e' && *p != 'E')) return true;
  ++p;
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const char* exponent = p;
  while (p != end && isDigit(*p)) ++p;
  // An exponent needs a digit of its own: "1e5" has the form, "1e" and "1e+" do not and are
  // reported as not a number.
  return p != exponent;
}

const char* const fieldNames[6] = {"year", "month", "day", "hour", "minute", "seconds"};
// separators[i] follows field i, except the last: the comma stands after the fraction, before the
// marker.
const char separators[6] = {'-', '-', 'T', ':', ':', ','};

// The time stamp and marker as scanLine reads them: every extraction first, then the
// separators. Empty when they read well; the position after the marker in after.
std::string stampReason(const char* p, const char* end, const char*& after) {
  int fields[6];
  char sep[6];
  for (int i = 0; i < 6; ++i) {
    // The result goes to q first, so that on failure p still marks where the field began, for the
    // message.
    const char* q = scanInt(p, end, fields[i]);
    if (q == nullptr) {
      if (skipSpace(p, end) == end)
        return i == 0 ? "the line is empty"
                      : std::string("the line ends before the time stamp's ") + fieldNames[i];
      return std::string("the time stamp's ") + fieldNames[i] +
             (numberForm(p, end) ? " is out of range" : " is not a number") + " (found " +
             found(p, end) + ")";
    }
    p = q;
    // The seconds are read as a whole number and have no separator here; in "05.250" the ".250" is
    // left for scanDouble.
    if (i == 5) break;
    if ((q = scanChar(p, end, sep[i])) == nullptr)
      return std::string("the line ends after the time stamp's ") + fieldNames[i];
    p = q;
  }
  double fraction;
  const char* q = scanDouble(p, end, fraction);
  if (q == nullptr) {
    const char* at = skipSpace(p, end);
    if (at == end) return "the line ends after the seconds";
    if (*at != '.' && !isDigit(*at))
      return "the seconds have no fraction such as .250 (found " + found(p, end) + ")";
    return "the fraction of the second is not a number (found " + found(p, end) + ")";
  }
  p = q;
  char marker;
  if ((q = scanChar(p, end, sep[5])) == nullptr || (q = scanChar(q, end, marker)) == nullptr)
    return "the line ends before the marker";
  after = q;
  // Comes last, so a later unreadable field wins over an earlier wrong separator: "2024/03-xx" is
  // reported for its day, not for the '/'.
  for (int i = 0; i < 6; ++i)
    if (sep[i] != separators[i])
      return "the time stamp has " + shownChar(sep[i]) + " where " + shownChar(separators[i]) +
             (i < 5 ? std::string(" belongs (after the ") + fieldNames[i] + ")"
                    : std::string(" belongs (before the marker)"));
  return "";
}

std::string valueCount(int n, int channels) {
  return "the line has " + (n == 0 ? std::string("no value") : std::to_string(n) + " value") +
         (n > 1 ? "s" : "") + ", CHANNELS is " + std::to_string(channels);
}

// The value groups after the marker.
std::string valuesReason(const char* p, const char* end, int channels) {
  for (int k = 0; k < channels; ++k) {
    const std::string channel = "channel " + std::to_string(k + 1) + "'s value";
    char comma;
    const char* q = scanChar(p, end, comma);
    // k groups were complete before the line ended: two values with three channels give "the line
    // has 2 values, CHANNELS is 3".
    if (q == nullptr) return valueCount(k, channels);
    if (comma != ',')
      return "the line has " + shownChar(comma) + " where \",\" belongs before " + channel;
    p = q;
    double value;
    q = scanDouble(p, end, value);
    if (q == nullptr) {
      if (skipSpace(p, end) == end) return "the line ends before " + channel;
      if (numberForm(p, end))
        return channel + " is out of range (found " + found(p, end) + ")";
      return channel + " is not a number (found " + found(p, end) + ")";
    }
    p = q;
    char unit;
    if ((q = scanChar(p, end, unit)) == nullptr)
      return channel + " has no unit \"V\" after it (the line ends)";
    if (unit != 'V') return channel + " is followed by " + shownChar(unit) + " where \"V\" belongs";
    p = q;
  }
  return "";
}

// A stamp whose fields read but give no date.
std::string dateReason(const char* line, std::size_t size, int channels) {
  Stamp stamp;
  double values[max_channels];
  // Run again only for the stamp it fills; the fields have already read well in the steps before.
  scanLine(line, size, channels, stamp, values);
  int us;
  if (stamp.month < 1 || stamp.month > 12)
    return "the time stamp's month " + std::to_string(stamp.month) + " is not 1 to 12";
  if (!DT::microseconds(stamp.fraction, us)) return "the fraction of the second is too large";
  return "the time stamp lies outside 01.03.0000 to 24.03.4083";
}

}  // namespace

std::string shownText(const char* p, std::size_t size, std::size_t max) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  std::size_t fits = 0;  // length of the pieces that leave room for "..."
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned, since a negative char would fail the range tests and index hex out of bounds.
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t' || c == '\r' || c == '\0') {
      out += c == '\t' ? "\\t" : c == '\r' ? "\\r" : "\\0";
    } else if (c < 0x20 || c >= 0x7f) {
      const char piece[] = {'\\', 'x', hex[c >> 4], hex[c & 15], 0};
      out += piece;
    } else {
      out += static_cast<char>(c);
    }
    // Taken only after a whole piece, so the cut never splits an escape. With max 12, thirteen
    // plain letters leave fits at 9, and nine letters plus "..." make 12.
    if (out.size() + 3 <= max) fits = out.size();
    if (out.size() > max) break;
  }
  if (out.size() <= max) return out;
  out.resize(fits);
  return out + "...";
}

void describeBadLine(const char* line, std::size_t size, int channels, bool cutOff,
                     BadLine& bad) {
  bad.cutOff = cutOff;
  bad.text = shownText(line, size, shown_line);
  if (cutOff) {
    bad.reason = "the last line is cut off (no line end): the logger may still be writing it";
    return;
  }
  const char* const end = line + size;
  const char* after = nullptr;
  bad.reason = stampReason(line, end, after);
  // after is set only once the stamp's fields have been read, so this must wait for an empty
  // reason.
  if (bad.reason.empty()) bad.reason = valuesReason(after, end, channels);
  if (bad.reason.empty()) bad.reason = dateReason(line, size, channels);
}

}  // namespace csv
