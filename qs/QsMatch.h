// Finding a candidate's bucket primes: the entries of a block's bucket whose
// offset equals the candidate's. One pass per candidate over the 16-bit
// offsets, 16 at a time with AVX2 where the processor has it (chosen at run
// time), else the portable loop; both are built and tested everywhere.
#pragma once

#include <cstdint>
#include <vector>

// Appends index[k] for every k < n with offset[k] == value.
void QsMatchOffsets(const std::uint16_t* offset, const std::uint16_t* index, std::uint32_t n, std::uint16_t value,
                    std::vector<std::uint32_t>& out);
void QsMatchOffsetsPortable(const std::uint16_t* offset, const std::uint16_t* index, std::uint32_t n,
                            std::uint16_t value, std::vector<std::uint32_t>& out);
// Whether the AVX2 variant exists in this build and runs on this processor;
// it is what QsMatchOffsets uses then.
bool QsMatchHasAvx2();
void QsMatchOffsetsAvx2(const std::uint16_t* offset, const std::uint16_t* index, std::uint32_t n, std::uint16_t value,
                        std::vector<std::uint32_t>& out);
