// Markers for undefined samples. A caller marks a sample as undefined by handing over
// UNDEF::Undef, any value at or above UNDEF::tUndef, or NaN; "f4" data files store Undef as is.
#pragma once

namespace UNDEF {

// Largest scaled value that an "f4" sample stores as defined.
constexpr float maxValid = 1e38f;
// A value at or above this threshold counts as undefined.
constexpr float tUndef = 1.5e38f;
// The value that stands for an undefined sample (bytes 99 76 16 7F in an "f4" file).
constexpr float Undef = 2e38f;

// True when v is a defined sample value: v < tUndef, compared in double precision
// (the bound is 1.5000000027488779e38). False for NaN.
inline bool isValid(double v) { return v < static_cast<double>(tUndef); }

}  // namespace UNDEF
