// The sieve's vectorisable word loops, each built for the baseline and for
// AVX2, the divisibility marks and the candidate scan also for AVX-512; the
// variant is chosen at run time (a later machine may lack them). Every
// variant is built and tested everywhere.
#pragma once

#include <cstdint>
#include <vector>

// Every dispatcher of the sieve's kernels (these, the bucket fill, the
// bucket match) takes the portable variant while this is set: a whole run
// on the portable twins must find exactly the relations the vector variants
// find, which the tests compare. Off by default; set it only while no sieve runs.
void QsForcePortableKernels(bool portable);
bool QsPortableKernelsForced();

// For 1 <= i < size: r := r + delta mod p (negative) or r - delta mod p
// (r, delta < p < 2^31); min(a, a - p) is a mod p for a < 2p in unsigned words.
void QsMoveRoots(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                 std::uint32_t size, bool negative);
// mark[i] := whether p_i divides pos + p_i - r for one of its roots r < p_i,
// by p_i^-1 mod 2^32 (x * inverse <= limit exactly when p_i divides x), for
// 1 <= i < end; mark[0] and the bytes up to the next multiple of 8 are 0
// (mark has room up to the next multiple of 16, which a variant may write).
void QsMarkDivisors(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2, const std::uint32_t* inverse,
                    const std::uint32_t* limit, const std::uint32_t* prime, std::uint32_t end, std::uint8_t* mark);

// The variants themselves, for tests.
bool QsKernelsHaveAvx2();
void QsMoveRootsPortable(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                         std::uint32_t size, bool negative);
void QsMoveRootsAvx2(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                     std::uint32_t size, bool negative);
void QsMarkDivisorsPortable(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                            const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                            std::uint32_t end, std::uint8_t* mark);
void QsMarkDivisorsAvx2(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                        const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                        std::uint32_t end, std::uint8_t* mark);
bool QsKernelsHaveAvx512();
void QsMarkDivisorsAvx512(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                          const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                          std::uint32_t end, std::uint8_t* mark);

// Appends to out the offsets k < size (size a multiple of 64) whose byte has
// its top bit set, ascending.
void QsScanCandidates(const std::uint8_t* s, std::uint32_t size, std::vector<std::uint32_t>& out);
void QsScanCandidatesPortable(const std::uint8_t* s, std::uint32_t size, std::vector<std::uint32_t>& out);
void QsScanCandidatesAvx512(const std::uint8_t* s, std::uint32_t size, std::vector<std::uint32_t>& out);
