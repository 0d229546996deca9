// Linear algebra over GF(2): dependencies among the rows of a sparse matrix.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qs/QsTeam.h"

// Where a search spent its time (wall seconds) and the size of its dense part.
struct TQsMatrixStats {
    double Filter = 0;     // singleton removal
    double Merge = 0;      // structured elimination
    double Dense = 0;      // the dense elimination
    double Back = 0;       // back substitution and undoing the merges
    std::uint32_t DenseRows = 0, DenseColumns = 0;
    std::uint32_t HeavyColumns = 0;   // of the dense columns: those never merged along
    std::uint32_t SharedPanels = 0;   // dense panels whose row passes the team shared
};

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
// updates are shared among up to `threads` threads (the caller's included),
// once the matrix is large enough for that to pay.
std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           std::uint32_t threads = 1,
                                                           TQsMatrixStats* stats = nullptr);
// The same on a team of the caller's (its helpers perhaps a pool's workers).
std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           TTeam& team, TQsMatrixStats* stats = nullptr);
