#include "cli/PariFactor.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// PARI's headers define short macros of their own; they come last.
#include <pari/pari.h>

namespace {

// Initial and largest size of a thread's PARI stack. The sieve's tables for
// 50-digit numbers need a few MB; PARI grows the stack on demand up to the
// largest size, which is only reserved address space until it is used.
constexpr std::size_t kStackSize = std::size_t{8} << 20;
constexpr std::size_t kStackLimit = std::size_t{1} << 30;
// PARI's table of small primes, for its own trial division and curves.
constexpr ulong kPrimeLimit = 1UL << 20;
// factorint's flag that skips its rho and SQUFOF rounds: what reaches PARI
// has no prime factor below 10000, and the curves find the small ones that
// rho would (on 276's cofactors up to term 570, 15 % fewer instructions).
constexpr long kSkipRho = 4;

// PARI keeps its stack and error state per thread (this build stores them in
// thread-local variables), and a thread's state can only be made by the
// thread that started the library, from its own. So one quiet thread starts
// the library and then only makes thread states on request; any thread that
// factors asks it for one the first time and enters it. The service lives to
// the end of the process (never destroyed, as threads may still use it).
// No signal handlers are installed (the program has its own), and GMP's
// allocator is left alone.
struct TPariService {
    std::mutex mutex;
    std::condition_variable changed;
    pari_thread* request = nullptr;  // the state to make; null once made
};

// PARI's own messages (a warning when a stack grows, the text of an error the
// stage catches) must not reach the program's streams, whose lines are the
// run's output: they go nowhere.
void Discard(char) {}
void Discard(const char*) {}
void Discard() {}
PariOUT Silent = {Discard, Discard, Discard};

[[noreturn]] void Serve(TPariService* service) {
    pari_init_opts(kStackSize, kPrimeLimit, INIT_DFTm | INIT_noINTGMPm);
    paristack_setsize(kStackSize, kStackLimit);
    DEBUGMEM = 0;
    pariOut = &Silent;
    pariErr = &Silent;
    std::unique_lock<std::mutex> lock(service->mutex);
    for (;;) {
        service->changed.wait(lock, [service] { return service->request != nullptr; });
        pari_thread_valloc(service->request, kStackSize, kStackLimit, nullptr);
        service->request = nullptr;
        service->changed.notify_all();
    }
}

void MakeThreadState(pari_thread& state) {
    static TPariService* const service = [] {
        auto* made = new TPariService;
        std::thread(Serve, made).detach();
        return made;
    }();
    std::unique_lock<std::mutex> lock(service->mutex);
    service->changed.wait(lock, [] { return service->request == nullptr; });
    service->request = &state;
    service->changed.notify_all();
    service->changed.wait(lock, [&state] { return service->request != &state; });
}

// This thread's PARI state, from its first factorisation to its end.
struct TPariThread {
    pari_thread state{};
    TPariThread() {
        MakeThreadState(state);
        pari_thread_start(&state);
    }
    ~TPariThread() {
        pari_thread_close();
        pari_thread_free(&state);
    }
};

}  // namespace

void PariFactor(const TBigInt& n, std::vector<TBigInt>& primes) {
    thread_local TPariThread pariThread;
    primes.clear();
    std::string text;
    BigToDecimal(n, text);

    // No C++ object may live inside the guarded block: a PARI error leaves
    // it by longjmp. The claims go out as decimal text, copied off the stack
    // before it is reset.
    const pari_sp top = avma;
    std::vector<std::string> claims;
    GEN factors = nullptr;
    pari_CATCH(CATCH_ALL) {
        factors = nullptr;
    }
    pari_TRY {
        factors = factorint(strtoi(text.c_str()), kSkipRho);
    }
    pari_ENDCATCH;
    if (factors != nullptr) {
        const GEN column = gel(factors, 1);
        for (long i = 1; i < lg(column); ++i) claims.emplace_back(itostr(gel(column, i)));
    }
    set_avma(top);

    for (const std::string& claim : claims) {
        primes.emplace_back();
        BigFromDecimal(claim, primes.back());
    }
}
