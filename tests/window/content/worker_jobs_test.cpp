#include "window/content/worker_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace lodestar {
namespace {

TEST(WorkerJobs, EveryJobRunsOnceBeforeTheCallReturns) {
    for (std::size_t count : {0u, 1u, 2u, 7u, 8u, 9u, 1000u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        RunJobsSideBySide(count, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

TEST(WorkerJobs, JobsRunOnSeveralThreadsAtOnce) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: the caller alone";
    // Job 0 waits for job 1 to start: only a second thread lets it go on.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> secondStarted{false};
        std::atomic<bool> sawSecond{false};
        RunJobsSideBySide(2, [&](std::size_t i) {
            if (i == 1) {
                secondStarted = true;
                return;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!secondStarted && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            sawSecond = secondStarted.load();
        });
        ASSERT_TRUE(sawSecond) << "round " << round;
    }
}

TEST(WorkerJobs, NestedAndConcurrentCallsAndManyBatchesAllFinish) {
    // A call from inside a job runs on that job's thread.
    std::vector<std::atomic<int>> inner(8 * 8);
    RunJobsSideBySide(8, [&](std::size_t i) {
        RunJobsSideBySide(8, [&](std::size_t k) { inner[i * 8 + k].fetch_add(1); });
    });
    for (std::size_t i = 0; i < inner.size(); ++i) EXPECT_EQ(inner[i].load(), 1) << i;

    // Two threads calling at once: one gets the helpers, the other runs its jobs itself.
    std::vector<std::atomic<int>> a(500), b(500);
    std::thread other([&] {
        for (int r = 0; r < 50; ++r) RunJobsSideBySide(10, [&](std::size_t i) { a[r * 10 + i]++; });
    });
    for (int r = 0; r < 50; ++r) RunJobsSideBySide(10, [&](std::size_t i) { b[r * 10 + i]++; });
    other.join();
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].load(), 1) << i;
        EXPECT_EQ(b[i].load(), 1) << i;
    }

    // Batch after batch with the same kept helpers: none is lost or run twice.
    std::atomic<long> total{0};
    for (int r = 0; r < 3000; ++r)
        RunJobsSideBySide(3, [&](std::size_t i) { total += long(i) + 1; });
    EXPECT_EQ(total.load(), 3000L * 6);
}

}  // namespace
}  // namespace lodestar
