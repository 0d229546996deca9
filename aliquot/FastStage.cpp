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

// The thread that runs the factorisations, one at a time. It is started with
// the first one and kept, idle between jobs (waiting for the next, holding
// nothing of the last), so a factorisation costs no thread start; at the end
// of the process it is told to quit and joined. An abort cancels the job and
// waits until the factoriser has returned, so the thread is idle again when
// the stage returns.
class TFactorWorker {
public:
    TFactorWorker() : thread_([this] { Serve(); }) {}
    TFactorWorker(const TFactorWorker&) = delete;
    TFactorWorker& operator=(const TFactorWorker&) = delete;
    ~TFactorWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Start(const TBigInt& n, const TFactoriser& factorise) {
        std::lock_guard<std::mutex> lock(mutex_);
        BigCopy(n, n_);
        factorise_ = &factorise;
        cancelled_ = false;
        done_ = false;
        hasJob_ = true;
        changed_.notify_all();
    }
    // Waits at most the given time; true once the job is done.
    bool WaitFor(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, time, [this] { return done_; });
    }
    std::vector<TBigInt> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(primes_);
    }
    // Asks the factoriser to stop and waits until it has; its claims go.
    void Cancel() {
        cancelled_ = true;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        primes_.clear();
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return hasJob_ || quit_; });
            if (!hasJob_) return;
            hasJob_ = false;
            const TFactoriser& factorise = *factorise_;
            lock.unlock();
            std::vector<TBigInt> primes;
            factorise(n_, primes, cancelled_);  // n_ is not written while a job runs
            lock.lock();
            primes_ = std::move(primes);
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool hasJob_ = false, done_ = false, quit_ = false;
    std::atomic<bool> cancelled_{false};
    TBigInt n_;
    const TFactoriser* factorise_ = nullptr;
    std::vector<TBigInt> primes_;
    std::thread thread_;  // last: it starts once everything above exists
};

TFactorWorker& Worker() {
    static TFactorWorker worker;
    return worker;
}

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
        TFactorWorker& worker = Worker();
        worker.Start(m, factorise);
        TSplitProgress waiting;
        waiting.Stage = TSplitProgress::stWaiting;
        while (!worker.WaitFor(poll)) {
            if (h.Checkpoint(waiting)) {
                worker.Cancel();
                return spAborted;
            }
        }
        *claims = worker.Take();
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
