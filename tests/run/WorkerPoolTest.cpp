// The run's worker pool: every job of a batch runs once on its own worker,
// batch after batch on the same threads; the caller's waits end on the
// batch's end, on a job's notify or on time; a stop lets the jobs handed out
// end and joins the threads, after which the pool starts again; a job's
// exception reaches the caller's Wait; a destroyed pool has joined every
// thread. Threaded: also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/WorkerPool.h"
#include "tests/support/ThreadCount.h"

namespace {

using namespace std::chrono_literals;

using namespace testthreads;

// A gate the jobs wait at until the test opens it.
struct TGate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [&] { return open; });
    }
};

}  // namespace

// Batches of every size from one job to the whole pool, many times: each
// index runs exactly once, each on a worker of its own (never the caller),
// and the workers are the same threads from the first batch to the last.
TEST(WorkerPool, EveryJobOfEveryBatchRunsOnceOnThePoolsThreads) {
    const int before = BaselineThreads();
    constexpr std::uint32_t size = 6;
    TWorkerPool pool(size);
    EXPECT_EQ(pool.Size(), size);
    EXPECT_EQ(ThreadCount(), before) << "workers start when a batch first needs them";
    std::mutex lock;
    std::set<std::thread::id> workers;
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 300; ++round) {
        const std::uint32_t count = 1 + std::uint32_t(round) % size;
        std::vector<std::atomic<int>> ran(size);
        std::set<std::thread::id> batch;
        std::atomic<bool> onCaller{false};
        pool.Run(count, [&](std::uint32_t worker) {
            ran[worker].fetch_add(1);
            if (std::this_thread::get_id() == caller) onCaller = true;
            std::lock_guard<std::mutex> hold(lock);
            batch.insert(std::this_thread::get_id());
            workers.insert(std::this_thread::get_id());
        });
        pool.Wait();
        if (round < int(size)) {
            ASSERT_EQ(ThreadCount(), before + int(count)) << "only the workers the batches used";
        }
        for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(ran[i].load(), i < count ? 1 : 0) << round << " " << i;
        ASSERT_EQ(batch.size(), count) << "two jobs of one batch on one worker";
        ASSERT_FALSE(onCaller.load());
        EXPECT_EQ(pool.WaitFor(1ms), TWorkerPool::wtDone);
    }
    EXPECT_EQ(workers.size(), size);
    EXPECT_EQ(ThreadCount(), before + int(size));
}

// The jobs of a batch may wait for one another (the workers wake one
// another as a tree, each before its own job): every job of a batch waits
// until all of them have begun, batch after batch and for every batch size,
// on pools of several sizes. A worker that woke the others only after its
// job would leave this waiting for ever.
TEST(WorkerPool, JobsOfABatchMayWaitForOneAnother) {
    for (const std::uint32_t size : {1u, 2u, 3u, 7u, 15u, 16u}) {
        SCOPED_TRACE(size);
        TWorkerPool pool(size);
        for (int round = 0; round < 40; ++round) {
            const std::uint32_t count = 1 + std::uint32_t(round) % size;
            std::mutex lock;
            std::condition_variable all;
            std::uint32_t begun = 0;
            pool.Run(count, [&](std::uint32_t) {
                std::unique_lock<std::mutex> hold(lock);
                if (++begun == count) all.notify_all();
                all.wait(hold, [&] { return begun == count; });
            });
            pool.Wait();
            ASSERT_EQ(begun, count);
        }
    }
}

// The caller's wait: on time while the jobs run, early on a notify (which
// is not lost when it comes before the wait), done once all have returned.
TEST(WorkerPool, WaitForEndsOnTimeOnANotifyOrAtTheEnd) {
    TWorkerPool pool(3);
    TGate gate, notifyGate;
    std::atomic<bool> notified{false};
    pool.Run(3, [&](std::uint32_t worker) {
        if (worker == 0) {
            notifyGate.Pass();
            pool.Notify();
            notified = true;
        }
        gate.Pass();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.WaitFor(30ms), TWorkerPool::wtTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    notifyGate.Open();
    while (!notified) std::this_thread::sleep_for(1ms);
    // The notify came before this wait: it ends at once, and only once.
    const auto early = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.WaitFor(10s), TWorkerPool::wtNotified);
    EXPECT_LT(std::chrono::steady_clock::now() - early, 5s);
    EXPECT_EQ(pool.WaitFor(20ms), TWorkerPool::wtTimeout);
    gate.Open();
    EXPECT_EQ(pool.WaitFor(10s), TWorkerPool::wtDone);
    pool.Wait();
}

TEST(WorkerPool, RefusesMoreJobsThanWorkersAndABatchOverAnother) {
    TWorkerPool pool(2);
    EXPECT_THROW(pool.Run(3, [](std::uint32_t) {}), std::invalid_argument);
    TGate gate;
    pool.Run(1, [&](std::uint32_t) { gate.Pass(); });
    EXPECT_THROW(pool.Run(1, [](std::uint32_t) {}), std::logic_error);
    gate.Open();
    // Returned but not ended by Wait: still refused, so no exception is lost.
    while (pool.WaitFor(1s) != TWorkerPool::wtDone) {
    }
    EXPECT_THROW(pool.Run(1, [](std::uint32_t) {}), std::logic_error);
    pool.Wait();
    pool.Run(0, [](std::uint32_t) { ADD_FAILURE() << "a job of an empty batch ran"; });
    pool.Run(2, [](std::uint32_t) {});
    pool.Wait();
}

// A job that throws: the others of its batch still run, the first exception
// reaches Wait, and the next batch runs on the same pool without it.
TEST(WorkerPool, AJobsExceptionReachesWaitAndThePoolGoesOn) {
    TWorkerPool pool(4);
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ran{0};
        pool.Run(4, [&](std::uint32_t worker) {
            ran.fetch_add(1);
            if (worker == 2) throw std::runtime_error("job 2");
        });
        try {
            pool.Wait();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 2");
        }
        EXPECT_EQ(ran.load(), 4);
        pool.Run(4, [&](std::uint32_t) { ran.fetch_add(1); });
        EXPECT_NO_THROW(pool.Wait());
        EXPECT_EQ(ran.load(), 8);
    }
}

// A stop while jobs run (and while some are not yet taken) waits for every
// job handed out, joins the threads, and the pool starts again at the next
// batch; a pool destroyed in the middle of a batch does the same.
TEST(WorkerPool, StopAndDestructionLetTheJobsEndAndJoinEveryThread) {
    const int before = BaselineThreads();
    std::atomic<bool> end{false};
    std::atomic<int> returned{0};
    const auto job = [&](std::uint32_t) {
        while (!end.load()) std::this_thread::sleep_for(100us);
        returned.fetch_add(1);
    };
    std::thread lateOpener;   // joined after the pool is gone
    {
        TWorkerPool pool(5);
        for (int round = 0; round < 3; ++round) {
            end = false;
            returned = 0;
            pool.Run(5, job);
            std::thread opener([&] {
                std::this_thread::sleep_for(20ms);
                end = true;
            });
            pool.Stop();
            EXPECT_EQ(returned.load(), 5) << "Stop returned before the jobs";
            opener.join();
            EXPECT_TRUE(ThreadsBackTo(before));
            pool.Wait();
            EXPECT_EQ(pool.WaitFor(1ms), TWorkerPool::wtDone);
            // Started again by the next batch.
            std::atomic<int> again{0};
            pool.Run(5, [&](std::uint32_t) { again.fetch_add(1); });
            pool.Wait();
            EXPECT_EQ(again.load(), 5);
        }
        end = false;
        returned = 0;
        pool.Run(3, job);
        lateOpener = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            end = true;
        });
    }
    lateOpener.join();
    EXPECT_EQ(returned.load(), 3) << "the destructor returned before the jobs";
    EXPECT_TRUE(ThreadsBackTo(before));
}
