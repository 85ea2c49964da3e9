#include "window/content/worker_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace lodestar {
namespace {

// Set on the helpers, and on a caller while its batch runs: a batch started from inside a job
// runs on that thread alone.
thread_local bool tInBatch = false;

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
// parked helper never waits on a freed condition; the process's end takes them.
class HelperPool {
  public:
    static HelperPool& Get() {
        static HelperPool* pool = new HelperPool;
        return *pool;
    }

    void Run(std::size_t count, const std::function<void(std::size_t)>& job) {
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t wanted = std::min({count, cores, std::size_t{8}}) - 1;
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

  private:
    HelperPool() = default;

    // Under mutex_.
    void StartHelpers(std::size_t wanted) {
        while (helpers_ < wanted) {
            try {
                std::thread([this] { HelperLoop(); }).detach();
            } catch (const std::system_error&) {
                return;  // fewer helpers: the jobs are shared among those there are
            }
            ++helpers_;
        }
    }

    void HelperLoop() {
        tInBatch = true;
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            Batch* b = batch_;
            if (b == nullptr || b->joined >= b->limit) continue;
            ++b->joined;
            lock.unlock();
            Work(*b);
            lock.lock();
            if (++b->finished == b->joined) done_.notify_all();
        }
    }

    std::mutex batchMutex_;  // one batch at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::size_t helpers_ = 0;
    std::uint64_t generation_ = 0;
    Batch* batch_ = nullptr;
};

}  // namespace

void RunJobsSideBySide(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    HelperPool::Get().Run(count, job);
}

}  // namespace lodestar
