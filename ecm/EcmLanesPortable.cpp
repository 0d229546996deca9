// The portable lane policy: eight words per value, the IFMA steps written
// out with 128-bit products. Slower than the one-curve kernels; it is the
// twin that keeps the lane algorithm tested on any machine.
#include "ecm/EcmLanes.h"

namespace elliptic {

namespace {

// Lanes never mix: word k of a result depends only on word k of the operands. Add and Sub wrap
// modulo 2^64 and carry nothing into a neighbouring lane, as the vector instructions do.
struct TPortableLanes {
    struct V {
        std::uint64_t l[kLanes];
    };
    // One-operand shifts pass the same value twice and ignore the second word.
    template <class F>
    static inline V Map(const V& a, const V& b, F f) {
        V r;
        for (std::size_t k = 0; k < kLanes; ++k) r.l[k] = f(a.l[k], b.l[k]);
        return r;
    }
    static inline V Zero() { return Set1(0); }
    static inline V Set1(std::uint64_t x) {
        V r;
        for (std::uint64_t& v : r.l) v = x;
        return r;
    }
    static inline V Load(const std::uint64_t* p) {
        V r;
        for (std::size_t k = 0; k < kLanes; ++k) r.l[k] = p[k];
        return r;
    }
    static inline void Store(std::uint64_t* p, const V& a) {
        for (std::size_t k = 0; k < kLanes; ++k) p[k] = a.l[k];
    }
    static inline V Add(const V& a, const V& b) { return Map(a, b, [](std::uint64_t x, std::uint64_t y) { return x + y; }); }
    static inline V Sub(const V& a, const V& b) { return Map(a, b, [](std::uint64_t x, std::uint64_t y) { return x - y; }); }
    static inline V And(const V& a, const V& b) { return Map(a, b, [](std::uint64_t x, std::uint64_t y) { return x & y; }); }
    // The first operand is the complemented one, so the order matters: x = 1100, y = 1010 in
    // binary gives 0010.
    static inline V AndNot(const V& a, const V& b) { return Map(a, b, [](std::uint64_t x, std::uint64_t y) { return ~x & y; }); }
    static inline V Or(const V& a, const V& b) { return Map(a, b, [](std::uint64_t x, std::uint64_t y) { return x | y; }); }
    static inline V Srl52(const V& a) { return Map(a, a, [](std::uint64_t x, std::uint64_t) { return x >> 52; }); }
    // After a Sub this reads as a borrow flag while the true difference lies within 63 bits: 3 - 5
    // wraps to 2^64 - 2 and gives 1, 5 - 3 gives 0.
    static inline V Srl63(const V& a) { return Map(a, a, [](std::uint64_t x, std::uint64_t) { return x >> 63; }); }
    // Factors are cut to their low 52 bits first, as vpmadd52luq does; without the mask, a limb
    // with excess bits would give other results than the IFMA engine. The accumulator keeps all 64
    // bits, leaving room to add several products before carrying.
    static inline V Madd52Lo(const V& acc, const V& a, const V& b) {
        V r;
        for (std::size_t k = 0; k < kLanes; ++k) {
            const unsigned __int128 p = (unsigned __int128)(a.l[k] & kLaneMask) * (b.l[k] & kLaneMask);
            r.l[k] = acc.l[k] + (std::uint64_t(p) & kLaneMask);
        }
        return r;
    }
    // The product is below 2^104, so its upper part fits in 52 bits. With a = b = 2^51 the product
    // is 2^102: this adds 2^50, Madd52Lo adds 0.
    static inline V Madd52Hi(const V& acc, const V& a, const V& b) {
        V r;
        for (std::size_t k = 0; k < kLanes; ++k) {
            const unsigned __int128 p = (unsigned __int128)(a.l[k] & kLaneMask) * (b.l[k] & kLaneMask);
            r.l[k] = acc.l[k] + std::uint64_t(p >> 52);
        }
        return r;
    }
};

}  // namespace

// The table is a compile-time constant, so the returned reference stays valid throughout and
// threads can share it.
const TLaneEngine& PortableLaneEngine() {
    static constexpr TLaneEngine engine = MakeLaneEngine<TPortableLanes>(std::make_index_sequence<kLaneMaxLimbs>{});
    return engine;
}

}  // namespace elliptic
