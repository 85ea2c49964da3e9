#include "window/content/worker_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace lodestar
