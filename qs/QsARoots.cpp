#include "qs/QsARoots.h"

#include <algorithm>

#include "qs/QsKernels.h"

namespace {

// x mod p for 0 <= x < 2^52: the quotient rounded to nearest by the 1.5 * 2^52
// shift (exact while x / p < 2^51), so the remainder lies in (-p, p).
__attribute__((always_inline)) inline double Reduce(double x, double p, double inverse) {
    constexpr double Shift = 6755399441055744.0;
    const double q = (x * inverse + Shift) - Shift;
    double r = x - q * p;
    r = r < 0 ? r + p : r;
    return r >= p ? r - p : r;
}

__attribute__((always_inline)) inline void ResiduesBody(const TQsARootsInput& in, TQsARootsScratch& w) {
    const std::uint32_t size = in.Size;
    const double* prime = in.Prime;
    const double* inverse = in.Inverse;
    double* amod = w.AMod.data();
    for (std::uint32_t i = 0; i < size; ++i) amod[i] = 1.0;
    for (std::uint32_t j = 0; j < in.S; ++j) {
        const double q = in.Q[j];
        double* qmod = &w.QMod[static_cast<std::size_t>(j) * size];
        for (std::uint32_t i = 1; i < size; ++i) {
            const double r = Reduce(q, prime[i], inverse[i]);
            qmod[i] = r;
            amod[i] = Reduce(amod[i] * r, prime[i], inverse[i]);
        }
    }
}

// One B_j for every prime: 2 B_j / A into row, B_j / A added to bsum, and
// work (the product of the q before j, times A^-1) moved past q_j. The
// arrays never overlap; saying so lets the compiler vectorise the loop (with
// eight arrays its run-time overlap checks were too many and it kept the
// scalar loop, a tenth of a 75-digit run).
__attribute__((always_inline)) inline void BTermBody(std::uint32_t size, const double* __restrict prime,
                                                     const double* __restrict inverse,
                                                     const double* __restrict suffix, const double* __restrict qmod,
                                                     double g, double* __restrict work, double* __restrict bsum,
                                                     std::uint32_t* __restrict row) {
    for (std::uint32_t i = 1; i < size; ++i) {
        const double p = prime[i];
        const double others = Reduce(work[i] * suffix[i], p, inverse[i]);
        work[i] = Reduce(work[i] * qmod[i], p, inverse[i]);
        const double u = Reduce(others * Reduce(g, p, inverse[i]), p, inverse[i]);
        double twice = u + u;
        twice = twice >= p ? twice - p : twice;
        row[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(twice));
        const double b = bsum[i] + u;
        bsum[i] = b >= p ? b - p : b;
    }
}

__attribute__((always_inline)) inline void RootsBody(const TQsARootsInput& in, const TQsARootsOutput& out,
                                                     TQsARootsScratch& w) {
    const std::uint32_t size = in.Size;
    const double* prime = in.Prime;
    const double* inverse = in.Inverse;
    const double* ainv = w.AInv.data();
    double* work = w.Work.data();
    double* bsum = w.BSum.data();
    for (std::uint32_t i = 0; i < size; ++i) bsum[i] = 0;
    // B_j / A = gamma_j * (product of the other q) * A^-1, the other q as the
    // product of those before j (carried in `work`, times A^-1) and of those
    // after it (Suffix): about 3 s products per prime rather than s^2
    const std::size_t s = in.S;
    if (s > 0)
        for (std::uint32_t i = 0; i < size; ++i) w.Suffix[(s - 1) * size + i] = 1;
    for (std::size_t j = s > 0 ? s - 1 : 0; j-- > 0;) {
        const double* next = &w.Suffix[(j + 1) * size];
        const double* qmod = &w.QMod[(j + 1) * size];
        double* suffix = &w.Suffix[j * size];
        for (std::uint32_t i = 1; i < size; ++i) suffix[i] = Reduce(next[i] * qmod[i], prime[i], inverse[i]);
    }
    for (std::uint32_t i = 0; i < size; ++i) work[i] = ainv[i];
    for (std::uint32_t j = 0; j < in.S; ++j)
        BTermBody(size, prime, inverse, &w.Suffix[static_cast<std::size_t>(j) * size],
                  &w.QMod[static_cast<std::size_t>(j) * size], in.Gamma[j], work, bsum,
                  out.BAinv2 + static_cast<std::size_t>(j) * size);
    const double m = in.HalfInterval;
    for (std::uint32_t i = 1; i < size; ++i) {
        const double p = prime[i];
        const double t = Reduce(static_cast<double>(in.Sqrt[i]) * ainv[i], p, inverse[i]);
        const double mm = Reduce(m, p, inverse[i]);
        // (t - B) / A + M and (-t - B) / A + M, each brought into [0, p)
        double r1 = t - bsum[i];
        r1 = r1 < 0 ? r1 + p : r1;
        r1 += mm;
        r1 = r1 >= p ? r1 - p : r1;
        double r2 = -t - bsum[i];
        r2 = r2 < 0 ? r2 + p : r2;
        r2 = r2 < 0 ? r2 + p : r2;
        r2 += mm;
        r2 = r2 >= p ? r2 - p : r2;
        out.Root1[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(r1));
        out.Root2[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(r2));
    }
}

void Grow(const TQsARootsInput& in, TQsARootsScratch& w) {
    w.QMod.resize(static_cast<std::size_t>(in.S) * in.Size);
    w.Suffix.resize(static_cast<std::size_t>(in.S) * in.Size);
    w.AMod.resize(in.Size);
    w.AInv.resize(in.Size);
    w.Work.resize(in.Size);
    w.BSum.resize(in.Size);
    w.Exponent.resize(in.Size);
}

// A's inverse mod each prime as A^(p - 2) (Fermat), square and multiply from
// the low bit up, every prime stepping through the same number of bits (its
// exponent's high bits are zero): no division, and the same steps for all
// primes, so it vectorises as the rest does. 0 where p divides A.
__attribute__((always_inline)) inline void InvertBody(const TQsARootsInput& in, TQsARootsScratch& w) {
    const std::uint32_t size = in.Size;
    const double* prime = in.Prime;
    const double* inverse = in.Inverse;
    double* ainv = w.AInv.data();
    double* base = w.Work.data();
    std::uint32_t* e = w.Exponent.data();
    std::uint32_t bits = 0;
    for (std::uint32_t i = 1; i < size; ++i) {
        e[i] = static_cast<std::uint32_t>(prime[i]) - 2;
        bits = std::max<std::uint32_t>(bits, 32 - static_cast<std::uint32_t>(__builtin_clz(e[i] | 1)));
    }
    ainv[0] = 0;
    for (std::uint32_t i = 1; i < size; ++i) {
        ainv[i] = 1.0;
        base[i] = w.AMod[i];
    }
    for (std::uint32_t b = 0; b < bits; ++b)
        for (std::uint32_t i = 1; i < size; ++i) {
            const double p = prime[i], inv = inverse[i];
            const double x = base[i];
            const double times = Reduce(ainv[i] * x, p, inv);
            ainv[i] = (e[i] >> b) & 1 ? times : ainv[i];
            base[i] = Reduce(x * x, p, inv);
        }
}

}  // namespace

void QsARootsPortable(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch) {
    Grow(in, scratch);
    ResiduesBody(in, scratch);
    InvertBody(in, scratch);
    RootsBody(in, out, scratch);
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void QsARootsAvx2(const TQsARootsInput& in, const TQsARootsOutput& out,
                                                       TQsARootsScratch& scratch) {
    Grow(in, scratch);
    ResiduesBody(in, scratch);
    InvertBody(in, scratch);
    RootsBody(in, out, scratch);
}

__attribute__((target("avx512f,avx512vl,avx512dq"))) void QsARootsAvx512(const TQsARootsInput& in,
                                                                              const TQsARootsOutput& out,
                                                                              TQsARootsScratch& scratch) {
    Grow(in, scratch);
    ResiduesBody(in, scratch);
    InvertBody(in, scratch);
    RootsBody(in, out, scratch);
}

#else

void QsARootsAvx2(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch) {
    QsARootsPortable(in, out, scratch);
}

void QsARootsAvx512(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch) {
    QsARootsPortable(in, out, scratch);
}

#endif

void QsARoots(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch) {
    static const bool avx512 = QsKernelsHaveAvx512();
    static const bool avx2 = QsKernelsHaveAvx2();
    const bool forced = QsPortableKernelsForced();
    if (avx512 && !forced) QsARootsAvx512(in, out, scratch);
    else if (avx2 && !forced) QsARootsAvx2(in, out, scratch);
    else QsARootsPortable(in, out, scratch);
}
