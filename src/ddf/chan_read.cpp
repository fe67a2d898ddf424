// The read path of a channel: the data file's bytes are read a block at a time and decoded
// straight into the caller's array, one plain loop per sample code.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "io/aligned.h"
#include "chan.h"
#include "codes.h"
#include "io/fd.h"
#include "undef.h"
#include "wide_loops.h"

namespace {

// Samples per block: 64 KiB of "f4" bytes, which stay in the cache while they are decoded.
constexpr long long blockSamples = 16384;

// The little-endian word of width bytes at p, written out so that it compiles to one load.
template <int width>
std::uint32_t wordAt(const unsigned char* p);
template <>
std::uint32_t wordAt<2>(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
template <>
std::uint32_t wordAt<3>(const unsigned char* p) {
  return wordAt<2>(p) | static_cast<std::uint32_t>(p[2]) << 16;
}
template <>
std::uint32_t wordAt<4>(const unsigned char* p) {
  return wordAt<3>(p) | static_cast<std::uint32_t>(p[3]) << 24;
}

// The little-endian single-precision number at p.
float floatAt(const unsigned char* p) {
  const std::uint32_t w = wordAt<4>(p);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// What a stored word stands for: (w - zero) * k1 * k2 + base, or undefined.
struct Decoding {
  std::uint32_t undefWord;  // unsigned codes
  double zero, k1, k2, base, undefined;
};

// An unsigned code: the undefined word, else the decoded value. Both are worked out for every
// word and one is taken, so that the loop has no branch and is done several words at a time.
// Words of 2 and 3 bytes go to double through int, which is exact for them.
template <int width>
DDF_WIDE_LOOP void decodeWords(const unsigned char* bytes, std::size_t n, double* out, const Decoding& d) {
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint32_t w = wordAt<width>(bytes + j * width);
    const double x = width < 4 ? static_cast<double>(static_cast<std::int32_t>(w)) : static_cast<double>(w);
    const double v = (x - d.zero) * d.k1 * d.k2 + d.base;
    out[j] = w == d.undefWord ? d.undefined : v;
  }
}

// "f4": a number at or above the undefined threshold (NaN included) is undefined, else
// f * k1 * k2 + base; without a branch, as above.
DDF_WIDE_LOOP void decodeFloats(const unsigned char* bytes, std::size_t n, double* out, const Decoding& d) {
  for (std::size_t j = 0; j < n; ++j) {
    const double f = floatAt(bytes + j * 4);
    const double v = f * d.k1 * d.k2 + d.base;
    out[j] = UNDEF::isValid(f) ? v : d.undefined;
  }
}

// The stored words themselves.
template <int width>
void copyWords(const unsigned char* bytes, std::size_t n, std::uint32_t* out) {
  for (std::size_t j = 0; j < n; ++j) out[j] = wordAt<width>(bytes + j * width);
}

// The part lo .. hi - 1 of the indices first .. first + n - 1 that lies in the window
// offset .. offset + length - 1 (lo == hi when none does).
struct Span {
  long long lo, hi;
};
Span inWindow(long long first, long long n, long long offset, long long length) {
  const long long end = first + n;
  const long long lo = std::min(std::max(first, offset), end);
  return {lo, std::max(lo, std::min(end, offset + length))};
}

}  // namespace

bool chan::openForRead() {
  if (status == ddf_status::notOpened) {
    const int w = wpos;
    open();
    wpos = w;
  }
  if (status > 0) return false;
  if (!flushbuf()) {
    status = ddf_status::writeFailed;
    return false;
  }
  return true;
}

template <class Take>
long long chan::readBlocks(long long lo, long long hi, Take take, int& err) const {
  const int width = lSize[code];
  const long long block = std::min(hi - lo, blockSamples);
  const io::AlignedBytes bytes = io::alignedBytes(static_cast<std::size_t>(block * width));
  for (long long i = lo; i < hi; i += block) {
    const long long cnt = std::min(hi - i, block);
    std::size_t got = 0;
    err = io::readAt(fd, bytes.get(), static_cast<std::size_t>(cnt * width),
                     static_cast<off_t>((i - offset) * width), got);
    if (err != 0) return -1;
    const long long whole = static_cast<long long>(got) / width;
    take(i, bytes.get(), static_cast<std::size_t>(whole));
    if (whole < cnt) return i + whole;  // the file ends inside the window
  }
  return hi;
}

int chan::read(int n, double* values, int index) {
  return read(n, values, index, UNDEF::Undef);
}

int chan::read(int n, double* values, int index, double undefined) {
  if (n <= 0) return status;
  if (status <= 0 && !ddf_code::sampled(code)) status = ddf_status::noSampleForm;
  if (status > 0 || !openForRead()) {
    std::fill(values, values + n, undefined);
    return status;
  }
  if (const int e = readOpen(n, values, index, undefined)) {
    oserr = e;
    status = ddf_status::readFailed;
  }
  return status;
}

int chan::readOpen(int n, double* values, int index, double undefined) const {
  if (n <= 0) return 0;
  if (fd < 0 || status > 0 || !ddf_code::sampled(code)) {
    std::fill(values, values + n, undefined);
    return EBADF;
  }
  const Span s = inWindow(index, n, offset, length);
  std::fill(values, values + (s.lo - index), undefined);
  std::fill(values + (s.hi - index), values + n, undefined);
  if (s.lo == s.hi) return 0;

  const Decoding dec{code < ddf_code::f4 ? tValid[code] : 0u, rBase[code], scale, sensitivity, base,
                     undefined};
  int err = 0;
  const long long end = readBlocks(
      s.lo, s.hi,
      [&](long long i, const unsigned char* bytes, std::size_t whole) {
        double* out = values + (i - index);
        switch (code) {
          case ddf_code::u2: decodeWords<2>(bytes, whole, out, dec); break;
          case ddf_code::u3: decodeWords<3>(bytes, whole, out, dec); break;
          case ddf_code::u4: decodeWords<4>(bytes, whole, out, dec); break;
          default: decodeFloats(bytes, whole, out, dec); break;
        }
      },
      err);
  if (end < 0) {
    std::fill(values, values + n, undefined);
    return err;
  }
  std::fill(values + (end - index), values + (s.hi - index), undefined);  // past the file's end
  return 0;
}

int chan::readw(int n, std::uint32_t* words, int index) {
  if (n <= 0) return status;
  const bool coded = code >= ddf_code::u2 && code <= ddf_code::f4;
  const std::uint32_t undefined = coded ? undefWord(code) : 0xFFFFFFFFu;
  std::fill(words, words + n, undefined);
  if (status > 0) return status;
  if (!coded) {
    status = ddf_status::noSampleForm;
    return status;
  }
  if (!openForRead()) return status;
  const Span s = inWindow(index, n, offset, length);
  if (s.lo == s.hi) return status;

  // Past the file's end the words stay undefined.
  int err = 0;
  const long long end = readBlocks(
      s.lo, s.hi,
      [&](long long i, const unsigned char* bytes, std::size_t whole) {
        std::uint32_t* out = words + (i - index);
        switch (lSize[code]) {
          case 2: copyWords<2>(bytes, whole, out); break;
          case 3: copyWords<3>(bytes, whole, out); break;
          default: copyWords<4>(bytes, whole, out); break;
        }
      },
      err);
  if (end < 0) {
    oserr = err;
    status = ddf_status::readFailed;
  }
  return status;
}
