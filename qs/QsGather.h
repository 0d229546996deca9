// Where the workers' relations meet: duplicates (the same Y, from the same
// polynomial met twice) are dropped, and partial relations are grouped by
// their large prime. A group of m partials with one large prime gives m - 1
// independent combined relations (the first times each of the others, whose
// large prime is then a square).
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
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> ByLarge;
    std::uint64_t Fulls = 0;
    std::uint64_t Combined = 0;
    std::uint64_t Partials = 0;
    std::uint64_t Duplicates = 0;

    // Full relations plus combined partials so far.
    std::uint64_t Usable() const { return Fulls + Combined; }
    // Takes r unless its Y was seen already.
    void Add(TQsRelation&& r);
};

// The matrix rows: each a list of relation indices (one full relation, or two
// partials with the same large prime).
std::vector<std::vector<std::uint32_t>> QsUnits(const TQsGather& g);

// The columns with an odd exponent in the product of a unit's relations:
// 0 for the sign, 1 + i for base prime i; ascending.
std::vector<std::uint32_t> QsOddColumns(const TQsGather& g, const std::vector<std::uint32_t>& unit);
