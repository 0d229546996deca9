#include "qs/QsKernels.h"

#include <algorithm>

namespace {

// The loop bodies, inlined into each variant and compiled for its target.
__attribute__((always_inline)) inline void MoveRootsBody(std::uint32_t* r1, std::uint32_t* r2,
                                                          const std::uint32_t* delta, const std::uint32_t* prime,
                                                          std::uint32_t size, bool negative) {
    if (negative) {
        for (std::uint32_t i = 1; i < size; ++i) {
            std::uint32_t p = prime[i], d = delta[i];
            std::uint32_t a = r1[i] + d, b = r2[i] + d;
            r1[i] = std::min(a, a - p);
            r2[i] = std::min(b, b - p);
        }
    } else {
        for (std::uint32_t i = 1; i < size; ++i) {
            std::uint32_t p = prime[i], d = p - delta[i];
            std::uint32_t a = r1[i] + d, b = r2[i] + d;
            r1[i] = std::min(a, a - p);
            r2[i] = std::min(b, b - p);
        }
    }
}

__attribute__((always_inline)) inline void MarkDivisorsBody(std::uint32_t pos, const std::uint32_t* r1,
                                                             const std::uint32_t* r2, const std::uint32_t* inverse,
                                                             const std::uint32_t* limit, const std::uint32_t* prime,
                                                             std::uint32_t end, std::uint8_t* mark) {
    mark[0] = 0;
    for (std::uint32_t i = 1; i < end; ++i) {
        std::uint32_t p = prime[i];
        std::uint32_t hit1 = (pos + p - r1[i]) * inverse[i] <= limit[i];
        std::uint32_t hit2 = (pos + p - r2[i]) * inverse[i] <= limit[i];
        mark[i] = static_cast<std::uint8_t>(hit1 | hit2);
    }
    for (std::uint32_t i = end; i % 8; ++i) mark[i] = 0;
}

}  // namespace

void QsMoveRootsPortable(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                         std::uint32_t size, bool negative) {
    MoveRootsBody(r1, r2, delta, prime, size, negative);
}

void QsMarkDivisorsPortable(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                            const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                            std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void QsMoveRootsAvx2(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta,
                                                     const std::uint32_t* prime, std::uint32_t size, bool negative) {
    MoveRootsBody(r1, r2, delta, prime, size, negative);
}

__attribute__((target("avx2"))) void QsMarkDivisorsAvx2(std::uint32_t pos, const std::uint32_t* r1,
                                                        const std::uint32_t* r2, const std::uint32_t* inverse,
                                                        const std::uint32_t* limit, const std::uint32_t* prime,
                                                        std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

bool QsKernelsHaveAvx2() { return __builtin_cpu_supports("avx2"); }

#else

void QsMoveRootsAvx2(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                     std::uint32_t size, bool negative) {
    MoveRootsBody(r1, r2, delta, prime, size, negative);
}

void QsMarkDivisorsAvx2(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                        const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                        std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

bool QsKernelsHaveAvx2() { return false; }

#endif

void QsMoveRoots(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                 std::uint32_t size, bool negative) {
    static const bool avx2 = QsKernelsHaveAvx2();
    if (avx2) QsMoveRootsAvx2(r1, r2, delta, prime, size, negative);
    else QsMoveRootsPortable(r1, r2, delta, prime, size, negative);
}

void QsMarkDivisors(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2, const std::uint32_t* inverse,
                    const std::uint32_t* limit, const std::uint32_t* prime, std::uint32_t end, std::uint8_t* mark) {
    static const bool avx2 = QsKernelsHaveAvx2();
    if (avx2) QsMarkDivisorsAvx2(pos, r1, r2, inverse, limit, prime, end, mark);
    else QsMarkDivisorsPortable(pos, r1, r2, inverse, limit, prime, end, mark);
}
