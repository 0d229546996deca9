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
// A panel of the dense elimination with fewer word updates than this is not
// shared: every panel waits for its slowest helper, and one taken off its
// core (a busy machine, or virtual cores that share their host's) holds the
// panel up. On 15 virtual cores, all busy, at 65, 70 and 75 digits, sharing
// from 2^16, 2^18 and 2^20 word updates took 1.8, 2.5 and 1.0 times, 4.2,
// 3.6 and 2.2 times, and 1.1, 1.2 and 0.9 times one thread's dense time; from
// 2^22 no panel is shared up to 70 digits (the first there has 2^21.3) and
// about the first third of them at 75.
constexpr std::uint64_t QsMatrixShareFrom = 1u << 22;
// The same on a team of the caller's (its helpers perhaps a pool's workers);
// shareFrom: QsMatrixShareFrom but in tests, which share smaller panels (it
// also scales the bounds from which the back substitution and the
// dependencies' lists are shared).
std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           TTeam& team, TQsMatrixStats* stats = nullptr,
                                                           std::uint64_t shareFrom = QsMatrixShareFrom);
