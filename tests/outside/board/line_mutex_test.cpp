// The board's thread holds the line's lock while a program runs and takes it back after every
// slice; a host thread waiting for it must get it at the next slice's end, or its replies and the
// program's output wait for as long as the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "outside/board/sim_line.h"

namespace {

TEST(LineMutex, AThreadWaitingForTheLockGetsItAtTheEndOfTheHoldersSlice) {
    board::LineMutex mutex;
    std::atomic<long> slices{0};
    std::atomic<bool> hostDone{false}, boardRuns{false};
    std::thread boardThread([&] {
        std::unique_lock<board::LineMutex> lock(mutex);
        boardRuns = true;
        volatile unsigned work = 0;
        while (!hostDone.load()) {
            for (int i = 0; i < 50000; ++i) work = work + 1;
            ++slices;
            mutex.handOver(lock);
        }
    });
    while (!boardRuns.load()) std::this_thread::yield();
    long longestWait = 0;
    for (int turn = 0; turn < 2000; ++turn) {
        long before = slices.load();
        std::lock_guard<board::LineMutex> lock(mutex);
        longestWait = std::max(longestWait, slices.load() - before);
    }
    hostDone = true;
    boardThread.join();
    // The slice under way when the host asked, and one more should the host have been
    // descheduled just before asking.
    EXPECT_LE(longestWait, 2) << "the host waited " << longestWait << " slices";
}

}  // namespace
