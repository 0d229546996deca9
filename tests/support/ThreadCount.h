// The process's thread count, for tests that check a call leaves no thread
// of its own behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace testthreads {

inline int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The count before a call: one thread is started and joined first, so that a
// sanitizer runtime's own helper thread (ThreadSanitizer starts one with the
// first thread) is already counted. That joined thread, and any a test joined
// just before, may stay listed a moment: the lowest count over 10 ms, so
// exact comparisons against the baseline do not count a thread already gone.
inline int BaselineThreads() {
    std::thread([] {}).join();
    int lowest = ThreadCount();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int now = ThreadCount();
        if (now < lowest) lowest = now;
    }
    return lowest;
}

// Joined threads may stay listed a moment, so the count is given a little
// while. The baseline's own joined thread may have been listed too (a count
// below the baseline is that, not a fault).
inline ::testing::AssertionResult ThreadsBackTo(int before) {
    int now = ThreadCount();
    for (int i = 0; i < 200 && now > before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = ThreadCount();
    }
    if (now <= before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << now << " threads, " << before << " before";
}

}  // namespace testthreads
