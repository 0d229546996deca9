// Finding a candidate's bucket primes: the entries of a block's bucket whose
// offset equals the candidate's. A bucket entry is one 32-bit word, the
// position in the block in the low 16 bits and the prime's index in the base
// in the high 16. One pass per candidate over the entries, 16 at a time with
// AVX-512 (compare, then compress-store the indices of the matches) or 8 at a
// time with AVX2 where the processor has them (chosen at run time), else the
// portable loop; every variant is built and tested everywhere.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t QsEntry(std::uint32_t offset, std::uint32_t index) { return index << 16 | offset; }

// Appends entry[k] >> 16 for every k < n with (entry[k] & 0xffff) == value.
void QsMatchEntries(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value, std::vector<std::uint32_t>& out);
void QsMatchEntriesPortable(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value,
                            std::vector<std::uint32_t>& out);
// The same for up to QsMatchGroup candidates in one pass over the entries:
// out[c] receives the indices for values[c].
inline constexpr std::uint32_t QsMatchGroup = 8;
void QsMatchEntriesMany(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values, std::uint32_t count,
                        std::vector<std::uint32_t>* out);
void QsMatchEntriesManyPortable(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                                std::uint32_t count, std::vector<std::uint32_t>* out);
void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                              std::uint32_t count, std::vector<std::uint32_t>* out);
// Whether a vector variant exists in this build and runs on this processor.
bool QsMatchHasAvx2();
bool QsMatchHasAvx512();
void QsMatchEntriesAvx2(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value,
                        std::vector<std::uint32_t>& out);
void QsMatchEntriesAvx512(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value,
                          std::vector<std::uint32_t>& out);
