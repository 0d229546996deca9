#include "cli/FastStage.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "factor/FactorRho.h"
#include "factor/PrimeCertainty.h"
#include "run/DivisorList.h"

namespace {

std::atomic<bool> WorkAbandoned{false};

// The thread that runs the factorisations, one at a time. It lives from the
// first factorisation to the end of the process, so the factoriser's
// per-thread state (PARI's stack) is built once, not once per term. A job the run
// walks away from leaves the thread to finish it alone: the state is shared
// with the thread, and the next job gets a new thread.
class TFactorWorker {
public:
    TFactorWorker() : state_(std::make_shared<TState>()), thread_(Serve, state_) {}
    TFactorWorker(const TFactorWorker&) = delete;
    TFactorWorker& operator=(const TFactorWorker&) = delete;
    ~TFactorWorker() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->quit = true;
        }
        state_->changed.notify_all();
        thread_.join();
    }

    void Start(const TBigInt& n, const TFactoriser& factorise) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        BigCopy(n, state_->n);
        state_->factorise = factorise;
        state_->primes.clear();
        state_->done = false;
        state_->hasJob = true;
        state_->changed.notify_all();
    }
    // Waits at most the given time; true once the job is done.
    bool WaitFor(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, time, [this] { return state_->done; });
    }
    std::vector<TBigInt> Take() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return std::move(state_->primes);
    }
    // The current job is left to the thread; this worker is done with it.
    static void Abandon(std::unique_ptr<TFactorWorker>& worker) {
        WorkAbandoned = true;
        {
            std::lock_guard<std::mutex> lock(worker->state_->mutex);
            worker->state_->quit = true;  // after the job, the thread ends
        }
        worker->thread_.detach();
        // The shell stays reachable (it is not a leak); only a new worker
        // would destroy it, and its destructor would wait for the thread.
        static std::vector<TFactorWorker*>* const abandoned = new std::vector<TFactorWorker*>;
        abandoned->push_back(worker.release());
    }

private:
    struct TState {
        std::mutex mutex;
        std::condition_variable changed;
        bool hasJob = false, done = false, quit = false;
        TBigInt n;
        TFactoriser factorise;
        std::vector<TBigInt> primes;
    };

    static void Serve(std::shared_ptr<TState> state) {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->hasJob || state->quit; });
            if (!state->hasJob) break;
            state->hasJob = false;
            TBigInt n;
            BigCopy(state->n, n);
            const TFactoriser factorise = state->factorise;
            lock.unlock();
            std::vector<TBigInt> primes;
            factorise(n, primes);
            lock.lock();
            state->primes = std::move(primes);
            state->done = true;
            state->changed.notify_all();
            if (state->quit) break;
        }
    }

    std::shared_ptr<TState> state_;
    std::thread thread_;
};

std::unique_ptr<TFactorWorker>& Worker() {
    static std::unique_ptr<TFactorWorker> worker;
    if (!worker) worker = std::make_unique<TFactorWorker>();
    return worker;
}

bool Less(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crLess; }
bool Equal(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crEqual; }

std::string DigitCount(const TBigInt& x) {
    std::string text;
    BigToDecimal(x, text);
    return std::to_string(text.size());
}

void WriteAbortLines(TEngineHost& host, const TBigInt& cofactor) {
    std::string text;
    BigToDecimal(cofactor, text);
    host.AppendLine("Abbruch");
    host.AppendLine("Restzahl = " + text);
}

// Divides every power of d out of x; returns how many there were.
std::int32_t DivideOutAll(TBigInt& x, const TBigInt& d, TBigInt& quotient, TBigInt& remainder) {
    std::int32_t e = 0;
    for (;;) {
        BigDivMod(x, d, quotient, remainder);
        if (remainder.Digits[0] != 1 || remainder.Digits[1] != 0) return e;
        x.Digits.swap(quotient.Digits);
        x.Sign = quotient.Sign;
        ++e;
    }
}

}  // namespace

bool FastWorkAbandoned() { return WorkAbandoned; }

// The cofactor is worked as a list of pieces whose product it is. A piece the
// engine's test confirms is a prime; any other piece goes to the factoriser,
// whose claims are only used as trial divisors of that piece: each one that
// divides takes all its powers out, the confirmed ones become primes and the
// rest are pieces again, as is whatever the claims left over. A piece the
// factoriser cannot split (it names the piece itself, or nothing that
// divides) goes to the engine's own search instead, so the loop always makes
// progress. Every piece is free of primes up to 10000, as the search needs.
bool TFastStage::operator()(TSequenceRun& run, TEngineHost& host) const {
    TBigInt one, quotient, remainder, sum, product, factor, constant;
    SetSmall(one, 1);
    if (Equal(run.Cofactor, one)) return true;

    std::vector<TBigInt> primes, pending(1);
    BigCopy(run.Cofactor, pending[0]);
    while (!pending.empty()) {
        TBigInt m = std::move(pending.back());
        pending.pop_back();
        if (ConfirmPrime(m)) {
            primes.push_back(std::move(m));
            continue;
        }

        if (status) status("fast: PARI factoring " + DigitCount(m) + " digits");
        std::unique_ptr<TFactorWorker>& worker = Worker();
        worker->Start(m, factorise);
        while (!worker->WaitFor(poll)) {
            if (host.Checkpoint()) {
                TFactorWorker::Abandon(worker);
                WriteAbortLines(host, run.Cofactor);
                return false;
            }
        }
        std::vector<TBigInt> claims = worker->Take();
        std::sort(claims.begin(), claims.end(), Less);
        claims.erase(std::unique(claims.begin(), claims.end(), Equal), claims.end());

        TBigInt rest;
        BigCopy(m, rest);
        for (TBigInt& q : claims) {
            if (!Less(one, q) || !Less(q, m)) continue;  // no proper divisor
            if (DivideOutAll(rest, q, quotient, remainder) == 0) continue;
            pending.push_back(std::move(q));
        }
        if (!Equal(rest, m)) {
            if (!Equal(rest, one)) pending.push_back(std::move(rest));
            continue;
        }

        // Nothing usable came back: the engine's own search splits m.
        if (status) status("fast: rho on " + DigitCount(m) + " digits");
        SetSmall(constant, 1);
        switch (SearchFactorRho(m, run.BatchCounter, constant, factor, host)) {
            case roAborted:
                WriteAbortLines(host, run.Cofactor);
                return false;
            case roJudgedPrime:  // confirmed inside the search
                primes.push_back(std::move(m));
                break;
            case roFactor:
                BigDiv(m, factor, quotient);
                pending.push_back(std::move(factor));
                pending.emplace_back();
                BigCopy(quotient, pending.back());
                break;
        }
    }

    // Ascending, each with its full multiplicity in the cofactor.
    std::sort(primes.begin(), primes.end(), Less);
    primes.erase(std::unique(primes.begin(), primes.end(), Equal), primes.end());
    for (const TBigInt& p : primes) {
        const std::int32_t e = DivideOutAll(run.Cofactor, p, quotient, remainder);
        for (std::int32_t i = 0; i < e; ++i) AppendDivisorEntry(run.DivisorList, p);
        PrimePowerSum(p, e, sum);
        MulInPlace(run.SigmaProduct, sum, product);
    }
    return true;
}
