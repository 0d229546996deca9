#include "cli/FastStage.h"

#include <flint/flint.h>
#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "cli/FlintBridge.h"
#include "factor/FactorRho.h"
#include "factor/PrimeCertainty.h"
#include "run/DivisorList.h"

namespace {

std::atomic<bool> WorkAbandoned{false};

// One factorisation on its own thread. The state is shared with the thread,
// so a job the run walks away from keeps what the thread still writes to.
class TFactorJob {
public:
    TFactorJob(const TBigInt& n, const TFactoriser& factorise) : state_(std::make_shared<TState>()) {
        BigCopy(n, state_->n);
        state_->factorise = factorise;
        thread_ = std::thread([state = state_] {
            std::vector<TBigInt> primes;
            state->factorise(state->n, primes);
            flint_cleanup();  // the thread's own caches
            std::lock_guard<std::mutex> lock(state->mutex);
            state->primes = std::move(primes);
            state->done = true;
            state->finished.notify_one();
        });
    }
    TFactorJob(const TFactorJob&) = delete;
    TFactorJob& operator=(const TFactorJob&) = delete;
    ~TFactorJob() {
        if (thread_.joinable()) thread_.join();
    }

    // Waits at most the given time; true once the factors are there.
    bool WaitFor(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->finished.wait_for(lock, time, [this] { return state_->done; });
    }
    std::vector<TBigInt> Take() {
        thread_.join();
        return std::move(state_->primes);
    }
    void Abandon() {
        WorkAbandoned = true;
        thread_.detach();
    }

private:
    struct TState {
        TBigInt n;
        TFactoriser factorise;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::vector<TBigInt> primes;
    };
    std::shared_ptr<TState> state_;
    std::thread thread_;
};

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

void FlintFactor(const TBigInt& n, std::vector<TBigInt>& primes) {
    fmpz_t z;
    fmpz_init(z);
    FmpzFromBig(n, z);
    fmpz_factor_t factors;
    fmpz_factor_init(factors);
    fmpz_factor(factors, z);
    primes.resize(static_cast<std::size_t>(factors->num));
    for (slong i = 0; i < factors->num; ++i) BigFromFmpz(factors->p + i, primes[static_cast<std::size_t>(i)]);
    fmpz_factor_clear(factors);
    fmpz_clear(z);
}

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

        if (status) status("fast: FLINT factoring " + DigitCount(m) + " digits");
        TFactorJob job(m, factorise);
        while (!job.WaitFor(poll)) {
            if (host.Checkpoint()) {
                job.Abandon();
                WriteAbortLines(host, run.Cofactor);
                return false;
            }
        }
        std::vector<TBigInt> claims = job.Take();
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
