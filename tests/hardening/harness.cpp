/*
 * Builds the fixtures and expected bytes that the hardening tests compare program output with, and
 * makes folders refuse new entries. The text and byte builders work from their arguments alone and
 * touch no disk, so a test can write their result as input and later rebuild it as the expected
 * value. The folder functions change real permissions or attributes, so each successful
 * makeUnwritable needs an undoUnwritable before the folder can be changed again.
 */
#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace hardening {

bool makeUnwritable(const std::string& dir) {
  // Mode bits are enough for an ordinary user; root passes over them, hence the attribute and the
  // probe below.
  if (::geteuid() != 0) return ::chmod(dir.c_str(), 0555) == 0;
  if (!setImmutable(dir, true)) return false;
  // Proof that it binds: a file cannot be made there.
  const std::string probe = dir + "/.probe";
  // O_EXCL makes the open succeed only by adding a new entry, which is exactly what the folder
  // must refuse.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return true;
  ::close(fd);
  // The attribute goes first, since an immutable folder would also refuse the unlink of the probe.
  undoUnwritable(dir);
  ::unlink(probe.c_str());
  return false;
}

// Sets mode 0755 whatever the folder had before; the earlier mode is not kept.
void undoUnwritable(const std::string& dir) {
  if (::geteuid() == 0) setImmutable(dir, false);
  ::chmod(dir.c_str(), 0755);
}

std::string csvLines(int year, int month, int day, int hour, int minute, int second, long count,
                     int channels, long stepMs) {
  std::string text;
  // 26 is the 23-character time stamp, ",G" and the newline; 8 holds a value up to ",999.99V".
  text.reserve(static_cast<std::size_t>(count) * (26 + 8 * channels));
  // Plain calendar stepping within one month or across into the next; enough for fixtures.
  long ms = ((hour * 60L + minute) * 60 + second) * 1000;
  char line[256];
  for (long i = 0; i < count; ++i, ms += stepMs) {
    // Each line starts again from the given date, with ms counting on past midnight: 31 January
    // 23:00 plus one hour is 86400000, which becomes 1 February 00:00.
    long t = ms;
    int d = day, mo = month, y = year;
    long dayMs = 86400000;
    while (t >= dayMs) {
      t -= dayMs;
      static const int len[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      const int ml = mo == 2 && leap ? 29 : len[mo];
      if (++d > ml) {
        d = 1;
        if (++mo > 12) mo = 1, ++y;
      }
    }
    int n = std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02ld:%02ld:%02ld.%03ld,G", y, mo, d,
                          t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
    for (int k = 1; k <= channels; ++k)
      n += std::snprintf(line + n, sizeof line - n, ",%.2fV", (i % 1000) * 0.01 + k);
    text.append(line, static_cast<std::size_t>(n));
    text += '\n';
  }
  return text;
}

std::string dataSetHeader(const std::string& fileName, const std::string& dateText,
                          const std::vector<Channel>& channels, const std::string& comment) {
  // The data set's length is its longest channel's: 21600 and 0 give 21600, and no channels give
  // 0.
  int length = 0;
  for (const auto& c : channels) length = std::max(length, c.length);
  std::ostringstream h;
  h << "#ddfTXT0\n[info]\n"
    << " version{100}\n"
    << " date{" << dateText << "}\n"
    << " sampling{1s}\n"
    << " length{" << length << "}\n"
    << " channels{" << channels.size() << "}\n"
    << " site{Test site}\n"
    << " latitude{50.25}\n"
    << " longitude{19.5}\n"
    << " height{350 m}\n"
    << " comment*{" << comment << "}\n"
    << " file{" << fileName << "}\n";
  for (const auto& c : channels) {
    h << "[channel]\n"
      << " offset{0}\n"
      << " length{" << c.length << "}\n"
      << " channel{" << c.number << "}\n"
      << " name{U" << c.number << "}\n"
      << " unit{V}\n"
      << " sensitivity{1}\n"
      << " scale{1}\n"
      << " base{0}\n"
      << " rotation{0}\n"
      << " delay{0s}\n"
      << " code{" << c.code << "}\n"
      << " comment*{}\n"
      << " file{" << fileName << "." << c.number << "}\n";
  }
  h << "[]\n";
  return h.str();
}

// Sets why only on a difference; if one text is a prefix of the other, the offset is the shorter
// one's size.
bool sameBytes(const std::string& got, const std::string& want, std::string* why) {
  if (got == want) return true;
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  *why = std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i);
  return false;
}

// Any code other than u2 and u3 counts as four bytes wide.
int codeWidth(const std::string& code) {
  if (code == "u2") return 2;
  if (code == "u3") return 3;
  return 4;
}

// A count of 0 gives an empty string; 10 samples of "f4" give 40 bytes.
std::string undefinedSamples(const std::string& code, long count) {
  // "f4": 2e38 as a little-endian float, 99 76 16 7F; the unsigned codes: all bytes FF.
  const std::string one = code == "f4" ? std::string("\x99\x76\x16\x7f", 4)
                                       : std::string(static_cast<std::size_t>(codeWidth(code)), '\xff');
  std::string s;
  s.reserve(one.size() * static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) s += one;
  return s;
}

}  // namespace hardening
