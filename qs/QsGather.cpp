#include "qs/QsGather.h"

#include <algorithm>

void TQsGather::Add(TQsRelation&& r) {
    std::string key(reinterpret_cast<const char*>(r.Y.Digits.data()), r.Y.Digits.size() * sizeof(std::uint32_t));
    if (!Seen.insert(std::move(key)).second) {
        ++Duplicates;
        return;
    }
    std::uint32_t index = static_cast<std::uint32_t>(Relations.size());
    if (r.Large == 1) {
        ++Fulls;
    } else {
        ++Partials;
        std::vector<std::uint32_t>& group = ByLarge[r.Large];
        if (!group.empty()) ++Combined;
        group.push_back(index);
    }
    Relations.push_back(std::move(r));
}

std::vector<std::vector<std::uint32_t>> QsUnits(const TQsGather& g) {
    std::vector<std::vector<std::uint32_t>> units;
    for (std::uint32_t i = 0; i < g.Relations.size(); ++i)
        if (g.Relations[i].Large == 1) units.push_back({i});
    std::vector<std::uint32_t> keys;
    for (const auto& [large, group] : g.ByLarge) keys.push_back(large);
    std::sort(keys.begin(), keys.end());   // a fixed order, whatever the hash table's
    for (std::uint32_t large : keys) {
        const std::vector<std::uint32_t>& group = g.ByLarge.at(large);
        for (std::size_t j = 1; j < group.size(); ++j) units.push_back({group[0], group[j]});
    }
    return units;
}

std::vector<std::uint32_t> QsOddColumns(const TQsGather& g, const std::vector<std::uint32_t>& unit) {
    std::vector<std::uint32_t> cols;
    bool sign = false;
    for (std::uint32_t ri : unit) {
        const TQsRelation& r = g.Relations[ri];
        sign ^= r.Negative;
        for (std::uint32_t f : r.Factors) cols.push_back(f + 1);
    }
    std::sort(cols.begin(), cols.end());
    std::vector<std::uint32_t> odd;
    if (sign) odd.push_back(0);
    for (std::size_t i = 0; i < cols.size();) {
        std::size_t j = i;
        while (j < cols.size() && cols[j] == cols[i]) ++j;
        if ((j - i) % 2) odd.push_back(cols[i]);
        i = j;
    }
    return odd;
}
