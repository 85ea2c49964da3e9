#include "window/content/worker_jobs.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "window/content/content.h"
#include "window/content/icon_images.h"

namespace lodestar {
namespace {

// Set on the helpers, and on a caller while its batch runs: a batch started from inside a job
// runs on that thread alone.
thread_local bool tInBatch = false;

// The draw job this thread runs, if any.
thread_local SideJob* tSideJob = nullptr;

std::size_t MachineThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

struct Batch {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::size_t limit = 0;     // helpers that may join
    std::size_t joined = 0;    // under the pool's mutex
    std::size_t finished = 0;  // likewise
};

void Work(Batch& b) {
    for (std::size_t i = b.next.fetch_add(1); i < b.count; i = b.next.fetch_add(1)) (*b.job)(i);
}

// Helper threads started as batches first need them and then kept, parked: on a virtual machine
// starting a thread can cost more than the jobs it would run. The pool is never destroyed, so a
// parked helper never waits on a freed condition.
//
// With an application the helpers are threads of Qt's global pool, like the paint thread: Qt's
// raster engine splits a large fill across that pool unless the drawing thread is one of its
// own, and eight threads drawing side by side, each splitting every fill, spent their time
// waking one another. Those helpers are stopped before the pool waits for its threads at exit
// (and started again should a later batch want them). At most half the pool is taken: a fill
// split from another thread waits for free threads of the pool.
class HelperPool {
  public:
    static HelperPool& Get() {
        static HelperPool* pool = new HelperPool;
        return *pool;
    }

    void Run(std::size_t count, const std::function<void(std::size_t)>& job) {
        const std::size_t wanted = std::min({count, MachineThreads(), std::size_t{8}}) - 1;
        std::unique_lock<std::mutex> batchLock(batchMutex_, std::defer_lock);
        if (wanted == 0 || tInBatch || !batchLock.try_lock()) {
            // One job, a batch inside a job, or another thread's batch running: this thread alone.
            for (std::size_t i = 0; i < count; ++i) job(i);
            return;
        }
        Batch batch;
        batch.job = &job;
        batch.count = count;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            StartHelpers(wanted);
            batch.limit = std::min(wanted, helpers_);
            batch_ = &batch;
            ++generation_;
        }
        wake_.notify_all();
        tInBatch = true;
        Work(batch);
        tInBatch = false;
        // Helpers that have not joined by now find no batch; those that did are waited for.
        std::unique_lock<std::mutex> lock(mutex_);
        batch_ = nullptr;
        done_.wait(lock, [&batch] { return batch.finished == batch.joined; });
    }

    // Ends every helper and waits for them (no batch runs: this is the end of the program).
    void Stop() {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        done_.wait(lock, [this] { return helpers_ == 0; });
        stopping_ = false;
    }

  private:
    HelperPool() = default;

    // Under mutex_.
    void StartHelpers(std::size_t wanted) {
        QThreadPool* qtPool =
            QCoreApplication::instance() ? QThreadPool::globalInstance() : nullptr;
        if (qtPool && !stopHooks_) {
            stopHooks_ = true;
            qAddPostRoutine(&StopHelpers);
            std::atexit(&StopHelpers);
        }
        while (helpers_ < wanted) {
            // A Qt pool thread while at least half of the pool stays free for the fills of
            // other threads (which wait for it), else a thread of our own.
            const bool room =
                qtPool && qtPool->activeThreadCount() + 1 <= qtPool->maxThreadCount() / 2;
            if (!room || !qtPool->tryStart([this] { HelperLoop(); })) {
                try {
                    std::thread([this] { HelperLoop(); }).detach();
                } catch (const std::system_error&) {
                    return;  // fewer helpers: the jobs are shared among those there are
                }
            }
            ++helpers_;
        }
    }

    static void StopHelpers() { Get().Stop(); }

    void HelperLoop() {
        tInBatch = true;
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) break;
            seen = generation_;
            Batch* b = batch_;
            if (b == nullptr || b->joined >= b->limit) continue;
            ++b->joined;
            lock.unlock();
            Work(*b);
            lock.lock();
            if (++b->finished == b->joined) done_.notify_all();
        }
        --helpers_;
        tInBatch = false;
        done_.notify_all();
    }

    std::mutex batchMutex_;  // one batch at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::size_t helpers_ = 0;
    std::uint64_t generation_ = 0;
    Batch* batch_ = nullptr;
    bool stopping_ = false;
    bool stopHooks_ = false;
};

}  // namespace

void RunJobsSideBySide(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    HelperPool::Get().Run(count, job);
}

std::size_t SideBySideThreads() {
    return tInBatch ? 1 : std::min(MachineThreads(), std::size_t{8});
}

SideJob* CurrentSideJob() { return tSideJob; }

void RunDrawJobsSideBySide(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    if (tSideJob) {  // inside a draw job: its own maps serve these jobs too
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    // What the jobs read of the content is made for the pinned snapshot first, here.
    ContentCacheKey();
    RefreshIconIndex();
    std::vector<SideJob> jobs(count);
    std::vector<std::exception_ptr> failures(count);
    RunJobsSideBySide(count, [&](std::size_t k) {
        tSideJob = &jobs[k];
        try {
            job(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
        tSideJob = nullptr;
    });
    for (SideJob& j : jobs) {
        for (auto& step : j.after_) step();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace lodestar
