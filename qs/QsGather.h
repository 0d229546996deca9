// Where the workers' relations meet. Duplicates (the same Y, from the same
// polynomial met twice) are dropped. Partial relations are edges of the
// large-prime graph: a relation with one large prime L joins L to the vertex
// 1, one with two joins its two primes. Every cycle of the graph is a set of
// relations whose product has each large prime to an even power, i.e. a
// combined relation; independent cycles are counted as they close (an edge
// between two vertices already connected closes one), with union-find.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qs/QsRelation.h"

struct TQsGather {
    std::vector<TQsRelation> Relations;
    std::unordered_set<std::string> Seen;
    std::unordered_map<std::uint32_t, std::uint32_t> Vertex;   // large prime (or 1) -> vertex
    std::vector<std::uint32_t> Parent;                         // union-find over the vertices
    std::vector<std::uint32_t> Partial;                        // relations that are edges
    std::uint64_t Fulls = 0;
    std::uint64_t Combined = 0;     // independent cycles
    std::uint64_t Partials = 0;     // with one large prime
    std::uint64_t Doubles = 0;      // with two
    std::uint64_t Duplicates = 0;

    // Full relations plus combined partials so far.
    std::uint64_t Usable() const { return Fulls + Combined; }
    // Takes r unless its Y was seen already.
    void Add(TQsRelation&& r);
    std::uint32_t VertexOf(std::uint32_t prime);
    std::uint32_t Find(std::uint32_t v);
};

// The matrix rows: each a list of relation indices, one full relation or the
// relations of one cycle of a spanning forest's fundamental cycles.
std::vector<std::vector<std::uint32_t>> QsUnits(const TQsGather& g);

// The columns with an odd exponent in the product of a unit's relations:
// 0 for the sign, 1 + i for base prime i; ascending.
std::vector<std::uint32_t> QsOddColumns(const TQsGather& g, const std::vector<std::uint32_t>& unit);
