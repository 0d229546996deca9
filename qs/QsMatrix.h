// Linear algebra over GF(2): dependencies among the rows of a sparse matrix.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// rows[i] lists the columns (each below columns) where row i has a 1. Finds
// up to want (at most 64) sets of rows whose sum is zero, each as ascending
// row indices.
// First rows with a column no other row has are dropped (repeatedly), the
// rows of each column met by a few rows only are merged along it, one row
// and one column fewer per merge (structured elimination, while the rows
// stay light), then the rest is reduced by dense elimination on 64-bit
// words. poll is called
// at least every few milliseconds of work; when it answers true the search
// stops, aborted is set and nothing is returned. The elimination's row
// updates are shared among up to `threads` threads (the caller's included).
std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           std::uint32_t threads = 1);
