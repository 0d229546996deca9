#include "aliquot/FastStage.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "aliquot/SmallValue.h"
#include "aliquot/Worklist.h"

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

bool FastWorkAbandoned() { return WorkAbandoned; }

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
        std::unique_ptr<TFactorWorker>& worker = Worker();
        worker->Start(m, factorise);
        TSplitProgress waiting;
        waiting.Stage = TSplitProgress::stWaiting;
        while (!worker->WaitFor(poll)) {
            if (h.Checkpoint(waiting)) {
                TFactorWorker::Abandon(worker);
                return spAborted;
            }
        }
        *claims = worker->Take();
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
