#include "window/content/worker_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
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

// A cache of the kind the window keeps, with what draw jobs add to it.
using Kept = std::map<int, std::string>;

TEST(DrawJobs, WritesWaitInTheJobUntilEveryJobHasEndedThenArriveInJobOrder) {
    Kept shared{{0, "kept"}};
    std::vector<int> handedOver;  // the jobs whose entries reached the cache, in turn
    std::mutex seenMutex;
    std::vector<std::string> problems;
    auto note = [&](const std::string& problem) {
        std::lock_guard<std::mutex> lock(seenMutex);
        problems.push_back(problem);
    };
    EXPECT_EQ(CurrentSideJob(), nullptr);
    EXPECT_EQ(&KeptForWriting(shared, &shared), &shared);  // outside a job: the cache itself
    RunDrawJobsSideBySide(6, [&](std::size_t k) {
        const int key = int(k) + 1;
        if (!CurrentSideJob()) note("no job on the thread");
        if (!FindKept(shared, &shared, 0)) note("the cache's entry is not found");
        KeptForWriting(shared, &shared).emplace(key, "job " + std::to_string(k));
        // Its own entry is found at once, another job's and the cache's new ones are not.
        if (!FindKept(shared, &shared, key)) note("own entry missing");
        if (shared.count(key) != 0) note("written to the cache while jobs run");
        // The first entry under a key stays: a job's own for key 0 is dropped at hand-over.
        KeptForWriting(shared, &shared).emplace(0, "replaced");
        CurrentSideJob()->Afterwards([&handedOver, key] { handedOver.push_back(key); });
    });
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(CurrentSideJob(), nullptr);
    EXPECT_EQ(handedOver, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(shared.size(), 7u);
    EXPECT_EQ(shared[0], "kept");
    EXPECT_EQ(shared[4], "job 3");
}

TEST(DrawJobs, NestedCallsServeTheOuterJobAndAFailureComesBackAfterTheHandOver) {
    Kept shared;
    RunDrawJobsSideBySide(3, [&](std::size_t k) {
        SideJob* outer = CurrentSideJob();
        RunDrawJobsSideBySide(2, [&](std::size_t i) {
            if (CurrentSideJob() != outer) throw std::logic_error("another job");
            KeptForWriting(shared, &shared).emplace(int(k * 10 + i), "inner");
        });
    });
    EXPECT_EQ(shared.size(), 6u);

    Kept afterFailure;
    EXPECT_THROW(
        RunDrawJobsSideBySide(4,
                              [&](std::size_t k) {
                                  KeptForWriting(afterFailure, &afterFailure).emplace(int(k), "x");
                                  if (k == 2) throw std::runtime_error("draw failed");
                              }),
        std::runtime_error);
    EXPECT_EQ(afterFailure.size(), 4u);  // every job's entries were handed over first
    EXPECT_EQ(CurrentSideJob(), nullptr);
}

}  // namespace
}  // namespace lodestar
