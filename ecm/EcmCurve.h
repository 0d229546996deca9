// Montgomery curves B y^2 = x^3 + A x^2 + x modulo N in projective x:z form.
//
// Only x = X/Z is kept: P and -P share it, and the group law reduces to the
// differential addition (x(P+Q) from x(P), x(Q) and x(P-Q)) and the
// doubling, both free of B and of inversions (Montgomery 1987):
//   xDBL:  X2 = (X+Z)^2 (X-Z)^2,  Z2 = 4XZ ((X-Z)^2 + a24 4XZ),
//          4XZ = (X+Z)^2 - (X-Z)^2, a24 = (A+2)/4        2 squares, 3 products
//   xADD:  u = (Xp-Zp)(Xq+Zq), v = (Xp+Zp)(Xq-Zq),
//          X = Zd (u+v)^2,  Z = Xd (u-v)^2                2 squares, 4 products
// and 3 products when the difference has Zd = 1. The point at infinity is
// any (X : 0); modulo a prime p | N it shows as Z = 0 mod p, which is how a
// curve finds p: gcd(Z, N).
//
// Every function takes a field F (ecm/EcmField.h) and may write its result
// over any of its inputs.
#pragma once

#include <cstdint>

namespace elliptic {

template <class F>
struct TPointXZ {
    typename F::Value X, Z;
};

// r = 2p.
template <class F>
inline void XDbl(const F& f, TPointXZ<F>& r, const TPointXZ<F>& p, const typename F::Value& a24) {
    typename F::Value s, d, t;
    f.Add(s, p.X, p.Z);
    f.Sqr(s, s);
    f.Sub(d, p.X, p.Z);
    f.Sqr(d, d);
    f.Sub(t, s, d);        // 4XZ
    f.Mul(r.X, s, d);
    f.Mul(s, t, a24);
    f.Add(s, s, d);
    f.Mul(r.Z, t, s);
}

// The two products u, v of xADD.
template <class F>
inline void XAddCross(const F& f, typename F::Value& u, typename F::Value& v, const TPointXZ<F>& p,
                      const TPointXZ<F>& q) {
    typename F::Value s, t;
    f.Sub(s, p.X, p.Z);
    f.Add(t, q.X, q.Z);
    f.Mul(u, s, t);
    f.Add(s, p.X, p.Z);
    f.Sub(t, q.X, q.Z);
    f.Mul(v, s, t);
}

// r = p + q, given d = p - q (any Z).
template <class F>
inline void XAdd(const F& f, TPointXZ<F>& r, const TPointXZ<F>& p, const TPointXZ<F>& q, const TPointXZ<F>& d) {
    typename F::Value u, v, s;
    XAddCross(f, u, v, p, q);
    f.Add(s, u, v);
    f.Sub(v, u, v);
    f.Sqr(s, s);
    f.Sqr(v, v);
    // d may be r: both of its coordinates are read before r is written.
    f.Mul(u, d.Z, s);
    f.Mul(r.Z, d.X, v);
    r.X = u;
}

// r = p + q, given the difference p - q = (xd : 1).
template <class F>
inline void XAddAffineDiff(const F& f, TPointXZ<F>& r, const TPointXZ<F>& p, const TPointXZ<F>& q,
                           const typename F::Value& xd) {
    typename F::Value u, v, s;
    XAddCross(f, u, v, p, q);
    f.Add(s, u, v);
    f.Sub(v, u, v);
    f.Sqr(r.X, s);
    f.Sqr(v, v);
    f.Mul(r.Z, xd, v);
}

// The Montgomery ladder for k >= 1 given as its bits, most significant
// first (bits[0] = 1): r = [k]p. Invariant: (R0, R1) = ([j]p, [j+1]p) for
// the prefix j read so far, so R1 - R0 = p throughout.
template <class F>
inline void LadderBits(const F& f, TPointXZ<F>& r, const TPointXZ<F>& p, const std::uint8_t* bits, std::size_t count,
                       const typename F::Value& a24) {
    TPointXZ<F> r0 = p, r1;
    XDbl(f, r1, p, a24);
    for (std::size_t i = 1; i < count; ++i) {
        if (bits[i]) {
            XAdd(f, r0, r1, r0, p);
            XDbl(f, r1, r1, a24);
        } else {
            XAdd(f, r1, r1, r0, p);
            XDbl(f, r0, r0, a24);
        }
    }
    r = r0;
}

// r = [k]p for a word k >= 1.
template <class F>
inline void LadderWord(const F& f, TPointXZ<F>& r, const TPointXZ<F>& p, std::uint64_t k, const typename F::Value& a24) {
    std::uint8_t bits[64];
    std::size_t count = 0;
    for (int b = 63 - __builtin_clzll(k); b >= 0; --b) bits[count++] = std::uint8_t((k >> b) & 1);
    LadderBits(f, r, p, bits, count, a24);
}

}  // namespace elliptic
