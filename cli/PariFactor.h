// PARI's integer factorisation (factorint: rho, elliptic curves and the
// multiple-polynomial quadratic sieve, scheduled by the cofactor's size) as
// the claims of the fast stage. Only this file and its tests see PARI.
#pragma once

#include <atomic>
#include <vector>

#include "bigint/BigInt.h"

// The primes PARI names for n > 1, each once, ascending. Empty when PARI
// reports an error (the stage then splits n with the engine's own search), or
// when cancelled: a factorisation in progress then ends within about 10 ms.
//
// PARI runs in a child process of its own, one request at a time (any thread
// may ask; requests wait for each other): a cancelled factorisation is ended
// by ending that process, which leaves no thread and no memory behind in this
// one. The process is started on first use, kept for the next requests, and
// ended and waited for at the end of the program.
void PariFactor(const TBigInt& n, std::vector<TBigInt>& primes, const std::atomic<bool>& cancelled);
void PariFactor(const TBigInt& n, std::vector<TBigInt>& primes);

// Starts the server now rather than at the first request. Called while this
// thread is alone in the process, it gives the server a copy of this one
// without other threads' state (a memory checker in the server then finds
// everything it holds accounted for).
void PariFactorStart();
