#include "chan_encode.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "codes.h"
#include "undef.h"
#include "wide_loops.h"

namespace chan_encode {
namespace {

// Rounding to nearest reaches infinity only from FLT_MAX + half its last place on (the tie
// goes to the even neighbour, which is infinity); below that the nearest float is FLT_MAX.
constexpr double overflow = 0x1.ffffffp127;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double undefined = UNDEF::Undef;

// The low width bytes of word at p, low byte first: stored as they stand on a little-endian
// machine, where a 4-byte word is one store and a loop of them one vector store.
template <int width>
inline void put(unsigned char* p, std::uint32_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &word, width);
#else
  for (int b = 0; b < width; ++b) p[b] = static_cast<unsigned char>(word >> (8 * b));
#endif
}

// Each result is worked out for every value and one is taken, so that the loops have no
// branch and are done several values at a time; a value outside a conversion's range is never
// converted (it is replaced first).
template <class T>
DDF_WIDE_LOOP void floats(const T* values, int n, unsigned char* out, double base, double k, double wb) {
  for (int i = 0; i < n; ++i) {
    const double v = static_cast<double>(values[i]);
    const double y = (v - base) / k + wb;
    const double c = y >= overflow ? infinity : y <= -overflow ? -infinity : y;
    // An undefined value goes on as the undefined word, which stays that below.
    const float f = static_cast<float>(UNDEF::isValid(v) ? c : undefined);  // NaN stays NaN
    const float word = f <= UNDEF::maxValid ? f : UNDEF::Undef;
    std::uint32_t bits;
    std::memcpy(&bits, &word, sizeof bits);
    put<4>(out + 4 * static_cast<long>(i), bits);
  }
}

template <int width, class T>
DDF_WIDE_LOOP void words(const T* values, int n, unsigned char* out, double base, double k, double wb,
                         std::uint32_t undefWord) {
  const double top = static_cast<double>(undefWord);
  for (int i = 0; i < n; ++i) {
    const double v = static_cast<double>(values[i]);
    const double y = (v - base) / k + wb;
    const bool inside = UNDEF::isValid(v) && y >= 0.0 && y < top;
    const double c = inside ? y : 0.0;
    // Below 2^24 through int, exact; a 4-byte word through a 64-bit one.
    const std::uint32_t cut = width < 4 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(c))
                                        : static_cast<std::uint32_t>(static_cast<std::int64_t>(c));
    put<width>(out + width * static_cast<long>(i), inside ? cut : undefWord);
  }
}

}  // namespace

template <class S, class T>
void encode(const T* values, int n, unsigned char* out, const Encoding& e) {
  if constexpr (std::is_same_v<S, float>) {
    floats(values, n, out, e.base, e.k, e.wBase);
  } else {
    switch (e.code) {
      case ddf_code::u2: words<2>(values, n, out, e.base, e.k, e.wBase, e.undefWord); break;
      case ddf_code::u3: words<3>(values, n, out, e.base, e.k, e.wBase, e.undefWord); break;
      default: words<4>(values, n, out, e.base, e.k, e.wBase, e.undefWord); break;
    }
  }
}

template void encode<float, double>(const double*, int, unsigned char*, const Encoding&);
template void encode<float, float>(const float*, int, unsigned char*, const Encoding&);
template void encode<std::uint32_t, double>(const double*, int, unsigned char*, const Encoding&);
template void encode<std::uint32_t, float>(const float*, int, unsigned char*, const Encoding&);

}  // namespace chan_encode
