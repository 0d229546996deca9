#include "factor/JacobiWord.h"

// Invariant: the symbol sought is t (a/n), n odd. Removing 2^z from a
// multiplies by (2/n)^z, (2/n) = -1 for n = 3, 5 mod 8; with a odd and below
// n, (a/n) = (n/a), negated when a = n = 3 mod 4; then a >= n, and a - n
// (even, or 0) has the symbol of a.
int JacobiWord(std::uint64_t a, std::uint64_t n) {
    int t = 1;
    while (a != 0) {
        const int z = __builtin_ctzll(a);
        a >>= z;
        if ((z & 1) && ((n & 7) == 3 || (n & 7) == 5)) t = -t;
        if (a < n) {
            if ((a & n & 3) == 3) t = -t;
            const std::uint64_t s = a;
            a = n;
            n = s;
        }
        a -= n;
    }
    return n == 1 ? t : 0;
}
