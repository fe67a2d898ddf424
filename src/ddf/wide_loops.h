// Loops over every sample read (decoding a block, counting its defined values) are built for
// two machines where the compiler can: the plain x86-64 one and one with 256-bit vectors, the
// one to run picked when the program is loaded. The wider one has no fused multiply-add, so
// both give every result bit for bit alike. Their files are compiled with the options of
// tarvimox_wide_loops (cmake/library.cmake), which let such loops be vectorised.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define DDF_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define DDF_WIDE_LOOP
#endif
