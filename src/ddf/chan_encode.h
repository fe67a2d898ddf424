// The conversion of sample values to the words a data file stores, one plain loop per code,
// built for the wide vectors of the machine where it can (wide_loops.h).
#pragma once

#include <cstdint>

namespace chan_encode {

// How a channel turns a value v into its stored word: y = (v - base) / k + wBase, then the
// word of y for the code; an undefined value (UNDEF::isValid false, NaN included) gives the
// undefined word.
struct Encoding {
  int code;  // ddf_code::u2 .. ddf_code::f4
  double base, k, wBase;
  std::uint32_t undefWord;  // unsigned codes: the undefined word, one above the largest
};

// The words of n values, each as wide as the code's (little-endian), from out on: what
// chan::getValid<S> gives for each y, S std::uint32_t for the unsigned codes and float for
// "f4". Instantiated for values of double and float.
template <class S, class T>
void encode(const T* values, int n, unsigned char* out, const Encoding& e);

}  // namespace chan_encode
