// Block reading of a channel: the data file's bytes are read a block at a time and decoded
// straight into the caller's array, one plain loop per sample code.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "chan.h"
#include "undef.h"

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

// An unsigned code: the undefined word, else the decoded value.
template <int width>
void decodeWords(const unsigned char* bytes, std::size_t n, double* out, const Decoding& d) {
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint32_t w = wordAt<width>(bytes + j * width);
    out[j] = w == d.undefWord ? d.undefined : (w - d.zero) * d.k1 * d.k2 + d.base;
  }
}

// "f4": a number at or above the undefined threshold (NaN included) is undefined, else
// f * k1 * k2 + base.
void decodeFloats(const unsigned char* bytes, std::size_t n, double* out, const Decoding& d) {
  for (std::size_t j = 0; j < n; ++j) {
    const float f = floatAt(bytes + j * 4);
    out[j] = UNDEF::isValid(f) ? f * d.k1 * d.k2 + d.base : d.undefined;
  }
}

}  // namespace

int chan::read(int n, double* values, int index, double undefined) {
  if (n <= 0) return status;
  if (status <= 0 && (code < 0 || code > 3)) status = 11;
  if (status > 0 || !openForRead()) {
    std::fill(values, values + n, undefined);
    return status;
  }
  const long long first = index;
  const long long end = first + n;
  const long long lo = std::min(std::max<long long>(first, offset), end);
  const long long hi = std::max(lo, std::min(end, static_cast<long long>(offset) + length));
  std::fill(values, values + (lo - first), undefined);
  std::fill(values + (hi - first), values + n, undefined);

  const int width = lSize[code];
  const Decoding dec{code < 3 ? tValid[code] : 0u, rBase[code], scale, sensitivity, base,
                     undefined};
  const std::unique_ptr<unsigned char[]> bytes(new unsigned char[blockSamples * 4]);
  for (long long i = lo; i < hi; i += blockSamples) {
    const long long cnt = std::min(hi - i, blockSamples);
    const std::size_t want = static_cast<std::size_t>(cnt * width);
    off_t at = static_cast<off_t>((i - offset) * width);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t r = ::pread(fd, bytes.get() + got, want - got, at);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        status = 26;
        std::fill(values + (i - first), values + (hi - first), undefined);
        return status;
      }
      if (r == 0) break;  // end of file
      got += static_cast<std::size_t>(r);
      at += r;
    }
    const std::size_t whole = got / static_cast<std::size_t>(width);
    double* out = values + (i - first);
    switch (code) {
      case 0: decodeWords<2>(bytes.get(), whole, out, dec); break;
      case 1: decodeWords<3>(bytes.get(), whole, out, dec); break;
      case 2: decodeWords<4>(bytes.get(), whole, out, dec); break;
      default: decodeFloats(bytes.get(), whole, out, dec); break;
    }
    if (got < want) {  // the file ends inside the window: the rest reads as undefined
      std::fill(out + whole, values + (hi - first), undefined);
      break;
    }
  }
  return status;
}
