#pragma once
#include <cstdint>

// The Jacobi symbol (a/n) of words, for odd n (any a, reduced or not): 1, -1,
// or 0 when a and n have a common factor. By the binary algorithm: factors of
// two by the (2/n) rule, odd pairs by reciprocity, a subtraction in place of
// each division, so it costs O(log n) shifts and subtractions.
int JacobiWord(std::uint64_t a, std::uint64_t n);
