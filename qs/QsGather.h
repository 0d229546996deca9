// Where the workers' relations meet. Duplicates (the same Y, from the same
// polynomial met twice) are dropped: relations are looked up by a 64-bit
// key of Y, and a key met before is a duplicate only when the Y itself is
// the same (distinct Y with one key are all kept). Partial relations are edges of the
// large-prime graph: a relation with one large prime L joins L to the vertex
// 1, one with two joins its two primes. Every cycle of the graph is a set of
// relations whose product has each large prime to an even power, i.e. a
// combined relation; independent cycles are counted as they close (an edge
// between two vertices already connected closes one), with union-find.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qs/QsRelation.h"

// A map from 64-bit keys to relation or vertex indices, several entries per
// key allowed: open addressing with linear probing in a power-of-two table
// at most half full, so a lookup is a hash, a few probes and no allocation.
struct TQsKeyTable {
    static constexpr std::uint32_t Empty = 0xffffffffu;   // a free slot's value
    std::vector<std::uint64_t> Key;
    std::vector<std::uint32_t> Value;
    std::uint32_t Count = 0;

    // The first value v stored under key with match(v) true, or Empty.
    template <class F>
    std::uint32_t Find(std::uint64_t key, F match) const {
        if (Key.empty()) return Empty;
        const std::size_t mask = Key.size() - 1;
        for (std::size_t i = Slot(key); Value[i] != Empty; i = (i + 1) & mask)
            if (Key[i] == key && match(Value[i])) return Value[i];
        return Empty;
    }
    void Insert(std::uint64_t key, std::uint32_t value);   // value != Empty
    std::size_t Slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & (Key.size() - 1);
    }
};

// A 64-bit key of y's magnitude (a multiplicative hash of its digits).
std::uint64_t QsRelationKey(const TBigInt& y);

struct TQsGather {
    std::vector<TQsRelation> Relations;
    std::uint64_t (*Key)(const TBigInt&) = QsRelationKey;     // tests put a worse key here
    TQsKeyTable Seen;                                          // key of Y -> relation index
    TQsKeyTable Vertex;                                        // large prime (or 1) -> vertex
    std::vector<std::uint32_t> Parent;                         // union-find over the vertices
    std::vector<std::uint32_t> Partial;                        // relations that are edges
    std::vector<std::uint32_t> EndA, EndB;                     // each edge's vertices (Large's, Large2's)
    std::uint64_t Fulls = 0;
    std::uint64_t Combined = 0;     // independent cycles
    std::uint64_t Partials = 0;     // with one large prime
    std::uint64_t Doubles = 0;      // with two
    std::uint64_t Duplicates = 0;

    // Full relations plus combined partials so far.
    std::uint64_t Usable() const { return Fulls + Combined; }
    // Takes r unless its Y was seen already.
    void Add(TQsRelation&& r);
    std::uint32_t VertexOf(std::uint32_t prime);   // made on first sight
    std::uint32_t VertexIndex(std::uint32_t prime) const;   // an existing vertex
    std::uint32_t Find(std::uint32_t v);
};

// The matrix rows: each a list of relation indices, one full relation or the
// relations of one cycle of a spanning forest's fundamental cycles. poll,
// when given, is called every few thousand edges (at 80 digits and more the
// whole takes longer than a checkpoint period); when it answers true the
// result is empty.
std::vector<std::vector<std::uint32_t>> QsUnits(const TQsGather& g, const std::function<bool()>& poll = {});

// The columns with an odd exponent in the product of a unit's relations:
// 0 for the sign, 1 + i for base prime i; ascending.
std::vector<std::uint32_t> QsOddColumns(const TQsGather& g, const std::vector<std::uint32_t>& unit);
