// <immintrin.h> for the sieve's vector kernels. GCC 12's unmasked AVX-512
// intrinsics start from an "undefined" register it then reports as maybe
// uninitialised; the report is about the header, so it is silenced around
// the include (GCC only: Clang has no such warning group).
#pragma once

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
