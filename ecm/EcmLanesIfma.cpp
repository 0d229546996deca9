// The lane policy on AVX-512 IFMA (vpmadd52luq / vpmadd52huq): one zmm
// register per limb of eight curves. This file alone is compiled for those
// instructions; EcmLaneEngineIfma is only called where the processor has
// them (ecm/EcmLanes.cpp asks at run time).
#include <immintrin.h>

#include "ecm/EcmLanes.h"

namespace elliptic {

namespace {

// The plain lane operations as GCC vector arithmetic (the same instructions;
// GCC 12's intrinsic headers for the shifts warn of an uninitialised value).
typedef unsigned long long TWords __attribute__((vector_size(64)));

struct TIfmaLanes {
    using V = TWords;
    static inline V Zero() { return V{}; }
    static inline V Set1(std::uint64_t x) { return V{} + x; }
    static inline V Load(const std::uint64_t* p) { return (V)_mm512_loadu_si512(p); }
    static inline void Store(std::uint64_t* p, V a) { _mm512_storeu_si512(p, (__m512i)a); }
    static inline V Add(V a, V b) { return a + b; }
    static inline V Sub(V a, V b) { return a - b; }
    static inline V And(V a, V b) { return a & b; }
    static inline V AndNot(V a, V b) { return ~a & b; }
    static inline V Or(V a, V b) { return a | b; }
    static inline V Srl52(V a) { return a >> 52; }
    static inline V Srl63(V a) { return a >> 63; }
    static inline V Madd52Lo(V acc, V a, V b) { return (V)_mm512_madd52lo_epu64((__m512i)acc, (__m512i)a, (__m512i)b); }
    static inline V Madd52Hi(V acc, V a, V b) { return (V)_mm512_madd52hi_epu64((__m512i)acc, (__m512i)a, (__m512i)b); }
};

}  // namespace

const TLaneEngine& IfmaLaneEngine() {
    static constexpr TLaneEngine engine = MakeLaneEngine<TIfmaLanes>(std::make_index_sequence<kLaneMaxLimbs>{});
    return engine;
}

}  // namespace elliptic
