#include "run/WorkerPool.h"

#include <algorithm>
#include <stdexcept>

TWorkerPool::TWorkerPool(std::uint32_t threads) : size_(std::max<std::uint32_t>(1, threads)), go_(size_) {}

TWorkerPool::~TWorkerPool() { Stop(); }

// Workers start when a batch first needs them: a run whose pieces all stay
// small enough for one thread starts one, not the machine's count.
void TWorkerPool::Grow(std::uint32_t count) {
    threads_.reserve(size_);
    for (std::uint32_t i = static_cast<std::uint32_t>(threads_.size()); i < count; ++i)
        threads_.emplace_back([this, i] { Serve(i); });
}

void TWorkerPool::Run(std::uint32_t count, TJob job) {
    if (count == 0) return;
    if (count > size_) throw std::invalid_argument("more jobs than workers in the pool");
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (open_) throw std::logic_error("the pool's batch before is still running");
        job_ = std::move(job);
        ++batch_;
        count_ = count;
        pending_ = count;
        notified_ = false;
        error_ = nullptr;
        open_ = true;
    }
    Grow(count);
    go_[0].notify_one();   // and worker 0 wakes the rest (Serve)
}

TWorkerPool::TWait TWorkerPool::WaitFor(std::chrono::steady_clock::duration timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    caller_.wait_for(hold, timeout, [&] { return pending_ == 0 || notified_; });
    const bool notified = notified_;
    notified_ = false;
    if (pending_ == 0) return wtDone;
    return notified ? wtNotified : wtTimeout;
}

void TWorkerPool::Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    caller_.wait(hold, [&] { return pending_ == 0; });
    job_ = nullptr;   // what the job captured goes with the batch
    open_ = false;
    notified_ = false;
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void TWorkerPool::Notify() {
    std::lock_guard<std::mutex> hold(lock_);
    notified_ = true;
    caller_.notify_all();
}

void TWorkerPool::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    for (std::condition_variable& go : go_) go.notify_one();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = false;
}

void TWorkerPool::Serve(std::uint32_t index) {
    std::unique_lock<std::mutex> hold(lock_);
    std::uint64_t taken = 0;   // the batch this worker last ran its job of
    for (;;) {
        const auto mine = [&] { return index < count_ && taken != batch_; };
        go_[index].wait(hold, [&] { return quit_ || mine(); });
        if (!mine()) return;   // quit, with no job of its left
        taken = batch_;
        const std::uint32_t count = count_;
        hold.unlock();
        // The batch's workers wake as a binary tree, each its two children
        // before its own job: a wake costs tens of microseconds on a virtual
        // machine, so the caller waking all of them in turn would start the
        // last one a whole series of wakes late.
        for (std::uint32_t child = 2 * index + 1; child <= 2 * index + 2 && child < count; ++child)
            go_[child].notify_one();
        std::exception_ptr error;
        try {
            job_(index);
        } catch (...) {
            error = std::current_exception();
        }
        hold.lock();
        if (error && !error_) error_ = error;
        if (--pending_ == 0) caller_.notify_all();
    }
}
