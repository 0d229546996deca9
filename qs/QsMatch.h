// Finding the bucket primes of a block's candidates: the entries of the
// block's bucket whose offset equals a candidate's. A bucket entry is one
// 32-bit word, the position in the block in the low 16 bits and the prime's
// index in the base in the high 16. Up to QsMatchGroup candidates share one
// pass over the entries, 32 entries at a time with AVX-512 (their offsets
// gathered into 16-bit words, compared with each candidate, then the indices
// of the matches compress-stored) where the processor has AVX-512F and BW
// (chosen at run time), else the portable loop; both are built and tested
// everywhere.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t QsEntry(std::uint32_t offset, std::uint32_t index) { return index << 16 | offset; }

// For c < count <= QsMatchGroup, appends to out[c], in entry order,
// entry[k] >> 16 for every k < n with (entry[k] & 0xffff) == values[c].
inline constexpr std::uint32_t QsMatchGroup = 8;
void QsMatchEntriesMany(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values, std::uint32_t count,
                        std::vector<std::uint32_t>* out);
void QsMatchEntriesManyPortable(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                                std::uint32_t count, std::vector<std::uint32_t>* out);
// Whether the vector variant exists in this build and runs on this processor.
bool QsMatchHasAvx512();
void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                              std::uint32_t count, std::vector<std::uint32_t>* out);
