#include "aliquot/FastStage.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <vector>
#include <mutex>
#include <thread>
#include <utility>

#include "aliquot/SmallValue.h"
#include "aliquot/Worklist.h"

namespace {

// One factorisation on a thread of its own, which is joined before the stage
// goes on, also after an abort: between factorisations no worker exists.
class TFactorJob {
public:
    TFactorJob(const TFactoriser& factorise, const TBigInt& n) {
        BigCopy(n, n_);
        thread_ = std::thread([this, &factorise] {
            std::vector<TBigInt> primes;
            factorise(n_, primes, cancelled_);
            std::lock_guard<std::mutex> lock(mutex_);
            primes_ = std::move(primes);
            done_ = true;
            changed_.notify_all();
        });
    }
    TFactorJob(const TFactorJob&) = delete;
    TFactorJob& operator=(const TFactorJob&) = delete;
    ~TFactorJob() { Cancel(); }

    // Waits at most the given time; true once the factoriser has returned.
    bool WaitFor(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, time, [this] { return done_; });
    }
    // The claims, once the factoriser has returned.
    std::vector<TBigInt> Take() {
        thread_.join();
        return std::move(primes_);
    }
    // Asks the factoriser to stop and waits until it has.
    void Cancel() {
        if (!thread_.joinable()) return;
        cancelled_ = true;
        thread_.join();
    }

private:
    TBigInt n_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::vector<TBigInt> primes_;
    std::thread thread_;  // last: it starts once everything above exists
};

std::string DigitCount(const TBigInt& x) {
    std::string text;
    BigToDecimal(x, text);
    return std::to_string(text.size());
}

// A claim from the last factorisation that divides m properly.
bool TakeClaim(const TBigInt& m, const std::vector<TBigInt>& claims, TBigInt& factor) {
    TBigInt remainder;
    for (const TBigInt& q : claims) {
        if (BigCompareWord(q, 1) != crGreater || BigCompareAbs(q, m) != crLess) continue;
        BigMod(m, q, remainder);
        if (!BigIsZero(remainder)) continue;
        BigCopy(q, factor);
        return true;
    }
    return false;
}

}  // namespace

// The factoriser as a splitter: a piece is first tried with the claims of the
// last factorisation of this cofactor (they name every prime of it at once),
// and only then factored itself on the worker. A piece the claims cannot
// split (the factoriser names the piece itself, or nothing that divides) goes
// to the engine's own search, from the constant 1.
bool TFastStage::operator()(TSequenceRun& run, TEngineHost& host) const {
    auto claims = std::make_shared<std::vector<TBigInt>>();
    TWorkPlan plan;
    plan.pieces.push_back([this, claims](const TBigInt& m, TSplitHost& h, TBigInt& factor) {
        if (TakeClaim(m, *claims, factor)) return spFactor;
        if (status) status("fast: " + name + " factoring " + DigitCount(m) + " digits");
        TFactorJob job(factorise, m);
        TSplitProgress waiting;
        waiting.Stage = TSplitProgress::stWaiting;
        while (!job.WaitFor(poll)) {
            if (h.Checkpoint(waiting)) {
                job.Cancel();
                return spAborted;
            }
        }
        *claims = job.Take();
        return TakeClaim(m, *claims, factor) ? spFactor : spNothing;
    });
    plan.pieces.push_back([this, &run](const TBigInt& m, TSplitHost& h, TBigInt& factor) {
        if (status) status("fast: rho on " + DigitCount(m) + " digits");
        TBigInt constant;
        SetSmall(constant, 1);
        return SplitByRho(m, h, factor, run.BatchCounter, constant);
    });
    return WorkCofactor(run, host, plan);
}
