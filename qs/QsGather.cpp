/*
 * Collects relations one at a time and later turns them into matrix rows. Add drops a repeat, then
 * counts a full relation or records an edge whose number is its position in Partial, EndA and EndB
 * alike, so those three must grow together. QsUnits walks that graph to list relation sets, and
 * QsOddColumns reduces one such set to its odd columns. Nothing here locks, so a call to Add must
 * not overlap another call or a reader.
 */
#include "qs/QsGather.h"

#include <algorithm>
#include <utility>

void TQsKeyTable::Insert(std::uint64_t key, std::uint32_t value) {
    // Growing before the probe keeps a free slot, without which the probe loops would not end. In
    // 1024 slots the 513th entry gives 2 * 513 > 1024, so the table doubles.
    if (2 * (static_cast<std::size_t>(Count) + 1) > Key.size()) {
        // twice the room; the entries move over from the old table
        std::vector<std::uint64_t> oldKey = std::exchange(Key, std::vector<std::uint64_t>(Key.empty() ? 1024 : 2 * Key.size(), 0));
        // Key is already the new table here, so Value gets the new size.
        std::vector<std::uint32_t> oldValue = std::exchange(Value, std::vector<std::uint32_t>(Key.size(), Empty));
        // The nested calls count the moved entries again; they never grow the table, as it has
        // just doubled.
        Count = 0;
        for (std::size_t i = 0; i < oldKey.size(); ++i)
            if (oldValue[i] != Empty) Insert(oldKey[i], oldValue[i]);
    }
    const std::size_t mask = Key.size() - 1;
    std::size_t i = Slot(key);
    while (Value[i] != Empty) i = (i + 1) & mask;
    Key[i] = key;
    Value[i] = value;
    ++Count;
}

std::uint32_t TQsGather::VertexOf(std::uint32_t prime) {
    // The prime itself is the key and is inserted only after a failed lookup, so it has one entry
    // and any match will do.
    std::uint32_t v = VertexIndex(prime);
    if (v != TQsKeyTable::Empty) return v;
    v = static_cast<std::uint32_t>(Parent.size());
    Vertex.Insert(prime, v);
    // A new vertex is its own root; its number is its index in Parent, so the push must follow the
    // size taken above.
    Parent.push_back(v);
    return v;
}

std::uint32_t TQsGather::VertexIndex(std::uint32_t prime) const {
    return Vertex.Find(prime, [](std::uint32_t) { return true; });
}

std::uint32_t TQsGather::Find(std::uint32_t v) {
    while (Parent[v] != v) {
        // Path halving: each visited vertex is hung on its grandparent, which shortens later walks
        // without changing the root.
        Parent[v] = Parent[Parent[v]];
        v = Parent[v];
    }
    return v;
}

std::uint64_t QsRelationKey(const TBigInt& y) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    // Only the digits enter, so y and -y share a key, in line with the magnitude comparison in
    // Add.
    for (std::uint32_t d : y.Digits) {
        h = (h ^ d) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    return h;
}

void TQsGather::Add(TQsRelation&& r) {
    const std::uint64_t key = Key(r.Y);
    auto same = [&](std::uint32_t i) { return BigCompareAbs(Relations[i].Y, r.Y) == crEqual; };
    if (Seen.Find(key, same) != TQsKeyTable::Empty) {
        ++Duplicates;
        return;
    }
    // The index is where the push at the end will put r; Seen and Partial both store it, so
    // nothing may be appended in between.
    std::uint32_t index = static_cast<std::uint32_t>(Relations.size());
    Seen.Insert(key, index);
    if (r.Large == 1 && r.Large2 == 1) {
        ++Fulls;
    } else {
        if (r.Large2 == 1) ++Partials;
        else ++Doubles;
        const std::uint32_t va = VertexOf(r.Large), vb = VertexOf(r.Large2);
        std::uint32_t a = Find(va), b = Find(vb);
        // With edges 7-1, 11-1 and 7-11, the first two join trees and the third finds equal roots,
        // so Combined becomes 1. Two equal large primes close a cycle on their own.
        if (a == b) ++Combined;
        else Parent[a] = b;
        Partial.push_back(index);
        EndA.push_back(va);
        EndB.push_back(vb);
    }
    Relations.push_back(std::move(r));
}

std::vector<std::vector<std::uint32_t>> QsUnits(const TQsGather& g, const std::function<bool()>& poll) {
    std::vector<std::vector<std::uint32_t>> units;
    // An empty poll never stops the work; otherwise it is asked when k is a multiple of 4096.
    auto stop = [&poll](std::size_t k) { return k % 4096 == 0 && poll && poll(); };
    for (std::uint32_t i = 0; i < g.Relations.size(); ++i)
        if (g.Relations[i].Large == 1 && g.Relations[i].Large2 == 1) units.push_back({i});
    // adjacency of the large-prime graph, edges in the order they came
    std::uint32_t nv = static_cast<std::uint32_t>(g.Parent.size());
    std::vector<std::uint32_t> degree(nv + 1, 0);
    // the edges' ends as the gathering noted them (no lookups here)
    const std::vector<std::uint32_t>& endA = g.EndA;
    const std::vector<std::uint32_t>& endB = g.EndB;
    for (std::uint32_t e = 0; e < endA.size(); ++e) {
        if (stop(e)) return {};
        ++degree[endA[e]];
        ++degree[endB[e]];
    }
    std::vector<std::uint32_t> start(nv + 1, 0);
    // Prefix sums: the edges at v occupy adj[start[v]] up to adj[start[v + 1] - 1]. An edge with
    // equal ends is listed there twice.
    for (std::uint32_t v = 0; v < nv; ++v) start[v + 1] = start[v] + degree[v];
    std::vector<std::uint32_t> adj(start[nv]), fill(start.begin(), start.end() - 1);
    for (std::uint32_t e = 0; e < endA.size(); ++e) {
        adj[fill[endA[e]]++] = e;
        adj[fill[endB[e]]++] = e;
    }
    // a spanning forest by breadth-first search; each edge outside it closes
    // one fundamental cycle: the edge and the tree paths from its ends to
    // their common ancestor
    const std::uint32_t none = 0xffffffffu;
    std::vector<std::uint32_t> parentEdge(nv, none), depth(nv, none), queue;
    std::vector<char> inTree(endA.size(), 0);
    std::size_t visited = 0;
    for (std::uint32_t root = 0; root < nv; ++root) {
        if (depth[root] != none) continue;
        depth[root] = 0;
        queue.assign(1, root);
        for (std::size_t head = 0; head < queue.size(); ++head) {
            if (stop(++visited)) return {};
            std::uint32_t v = queue[head];
            for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) {
                std::uint32_t e = adj[k];
                std::uint32_t w = endA[e] == v ? endB[e] : endA[e];
                // A parallel edge or one with equal ends finds w already reached, so it stays
                // outside the tree and yields a unit below.
                if (depth[w] != none) continue;
                depth[w] = depth[v] + 1;
                parentEdge[w] = e;
                inTree[e] = 1;
                queue.push_back(w);
            }
        }
    }
    auto up = [&](std::uint32_t v) {
        std::uint32_t e = parentEdge[v];
        return endA[e] == v ? endB[e] : endA[e];
    };
    for (std::uint32_t e = 0; e < endA.size(); ++e) {
        if (stop(e + 1)) return {};
        if (inTree[e]) continue;
        std::vector<std::uint32_t> unit{g.Partial[e]};
        std::uint32_t a = endA[e], b = endB[e];
        while (a != b) {
            // The deeper end climbs, a on a tie, so neither passes the common ancestor. For 7-1,
            // 11-1, 7-11 rooted at 7, edge 11-1 starts the unit, a climbs by 7-11, then b by 7-1,
            // giving three relations with each large prime twice.
            if (depth[a] >= depth[b]) {
                unit.push_back(g.Partial[parentEdge[a]]);
                a = up(a);
            } else {
                unit.push_back(g.Partial[parentEdge[b]]);
                b = up(b);
            }
        }
        units.push_back(std::move(unit));
    }
    return units;
}

// Parities in a scratch array over the columns (kept per thread, cleared
// after use through the list of the columns touched), so only the odd
// columns are sorted, not every factor of every relation.
std::vector<std::uint32_t> QsOddColumns(const TQsGather& g, const std::vector<std::uint32_t>& unit) {
    // Between calls every parity byte is 0; the loop over touched at the end restores that.
    thread_local std::vector<std::uint8_t> parity;
    thread_local std::vector<std::uint32_t> touched;
    touched.clear();
    bool sign = false;
    for (std::uint32_t ri : unit) {
        const TQsRelation& r = g.Relations[ri];
        sign ^= r.Negative;
        for (std::uint32_t f : r.Factors) {
            const std::uint32_t c = f + 1;
            if (c >= parity.size()) parity.resize(2 * static_cast<std::size_t>(c) + 64, 0);
            if (parity[c] == 0) touched.push_back(c);
            parity[c] ^= 1;
            // Bit 0 is the parity and bit 1 marks the column as listed. A factor met three times
            // takes the byte through 3, 2 and 3, so it is odd and listed once.
            parity[c] |= 2;   // touched: listed once
        }
    }
    std::vector<std::uint32_t> odd;
    if (sign) odd.push_back(0);
    for (std::uint32_t c : touched) {
        if (parity[c] & 1) odd.push_back(c);
        parity[c] = 0;
    }
    // The sign column 0 is already in front, and base columns start at 1, so sorting the rest
    // gives ascending order.
    std::sort(odd.begin() + (sign ? 1 : 0), odd.end());
    return odd;
}
