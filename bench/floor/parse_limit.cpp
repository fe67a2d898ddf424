// The parse limit of a converter run: every line of a logger CSV file parsed once, on one
// thread, into a time (milliseconds since 1970) and CHANNELS values, nothing stored or
// written. What a converter must at least do with the bytes of a file besides its I/O.
//
//   parse_limit LATEST_CSV CHANNELS
//
// Lines of the form STAMP,G,VALUE,... (STAMP YYYY-MM-DDTHH:MM:SS[.fff], a VALUE a decimal
// with an optional sign and unit letters after it) are samples; lines with another marker are
// counted and passed over. The file is read through a page-aligned 1 MiB buffer. Prints the
// lines, the samples and a checksum of the times and values (so that nothing is left out by
// the compiler); exit status 1 at a line of neither kind.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr size_t chunk = 1 << 20;

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(const char* p, int n, unsigned& v) {
  v = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i]) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  return true;
}

const double tens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                       1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// The line [p, end) (no '\n'): 1 a sample, 0 another marker, -1 neither.
int parseLine(const char* p, const char* end, int channels, int64_t& ms, double* values) {
  if (end - p < 21) return -1;
  unsigned y, mo, d, h, mi, s, f = 0;
  if (!digits(p, 4, y) || p[4] != '-' || !digits(p + 5, 2, mo) || p[7] != '-' ||
      !digits(p + 8, 2, d) || p[10] != 'T' || !digits(p + 11, 2, h) || p[13] != ':' ||
      !digits(p + 14, 2, mi) || p[16] != ':' || !digits(p + 17, 2, s))
    return -1;
  p += 19;
  if (*p == '.') {
    if (end - p < 4 || !digits(p + 1, 3, f)) return -1;
    p += 4;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return -1;
  ms = ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + f;
  if (end - p < 3 || p[0] != ',' || p[2] != ',') return -1;
  if (p[1] != 'G') return 0;
  p += 3;
  for (int k = 0; k < channels; ++k) {
    const bool minus = p < end && *p == '-';
    if (minus || (p < end && *p == '+')) ++p;
    uint64_t m = 0;
    int n = 0, frac = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p, ++n) m = m * 10 + (*p - '0');
    if (p < end && *p == '.') {
      for (++p; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p, ++frac, ++n)
        m = m * 10 + (*p - '0');
    }
    if (n == 0 || n > 18) return -1;
    values[k] = (minus ? -static_cast<double>(m) : static_cast<double>(m)) / tens[frac];
    while (p < end && *p != ',') ++p;  // the unit
    if (k + 1 < channels) {
      if (p == end) return -1;
      ++p;
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: parse_limit LATEST_CSV CHANNELS\n");
    return 2;
  }
  const int channels = atoi(argv[2]);
  if (channels < 1 || channels > 6) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  void* mem = nullptr;
  // Room for a line carried over before the aligned part a read fills.
  constexpr size_t carry = 64 << 10;
  if (posix_memalign(&mem, 4096, carry + chunk) != 0) return 1;
  char* const buf = static_cast<char*>(mem);
  char* const fill = buf + carry;
  size_t kept = 0;  // bytes of an unfinished line, just before fill
  long long lines = 0, samples = 0;
  double sum = 0;
  int64_t stamps = 0;
  double values[6];
  for (;;) {
    const ssize_t n = read(fd, fill, chunk);
    if (n < 0) {
      perror(argv[1]);
      return 1;
    }
    const char* p = fill - kept;
    const char* const end = fill + n;
    for (;;) {
      const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      if (nl == nullptr) {
        if (n > 0) break;
        if (p == end) break;
        nl = end;  // the last line, without its '\n'
      }
      const char* e = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
      int64_t ms = 0;
      ++lines;
      const int kind = parseLine(p, e, channels, ms, values);
      if (kind < 0) {
        fprintf(stderr, "line %lld: not a logger line\n", lines);
        return 1;
      }
      if (kind > 0) {
        ++samples;
        stamps += ms;
        for (int k = 0; k < channels; ++k) sum += values[k];
      }
      p = nl == end ? end : nl + 1;
    }
    if (n == 0) break;
    kept = static_cast<size_t>(end - p);
    if (kept > carry) {
      fprintf(stderr, "line %lld: longer than %zu bytes\n", lines + 1, carry);
      return 1;
    }
    memmove(fill - kept, p, kept);
  }
  printf("%lld lines, %lld samples, checksum %lld %.6f\n", lines, samples,
         static_cast<long long>(stamps), sum);
  free(mem);
  return 0;
}
