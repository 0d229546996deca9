// The decimal text of a GMP integer, for tests and benchmarks that hand GMP
// values to TBigInt or print them. Needs only GMP: no test framework.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <string>

// The text is freed through GMP's own free function, whatever allocator the
// program installed for it.
inline std::string MpzText(const mpz_t v) {
    char* s = mpz_get_str(nullptr, 10, v);
    std::string r(s);
    void (*freefunc)(void*, std::size_t);
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(s, r.size() + 1);
    return r;
}
