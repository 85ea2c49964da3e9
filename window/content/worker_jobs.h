// Independent jobs of one paint run side by side on a few kept helper threads.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lodestar {

// Runs job(0) .. job(count - 1), each once, on the calling thread and up to seven helper
// threads (no more than the machine has cores), and returns when all have ended. Jobs must not
// throw or touch the window's caches; each writes only its own result. The helpers are started
// when first needed and then kept for later calls. Where no thread can be started, while
// another thread's call runs, or from inside a job, the calling thread runs them all.
void RunJobsSideBySide(std::size_t count, const std::function<void(std::size_t)>& job);

// How many threads RunJobsSideBySide may use from this thread now (1: the calling thread alone).
std::size_t SideBySideThreads();

// One job of RunDrawJobsSideBySide. The window's caches are shared by every thread of the batch
// and only read while it runs: what a job's draws would add to them goes to maps of the job's
// own, which are handed over to the caches on the calling thread once every job has ended.
class SideJob {
  public:
    // The job's own map for the cache named by tag, made on first use; handOver moves what it
    // holds into the cache afterwards.
    template <class Map>
    Map& Local(const void* tag, std::function<void(Map&)> handOver) {
        auto it = locals_.find(tag);
        if (it == locals_.end()) {
            auto map = std::make_shared<Map>();
            it = locals_.emplace(tag, map).first;
            Afterwards([map, handOver = std::move(handOver)] { handOver(*map); });
        }
        return *static_cast<Map*>(it->second.get());
    }
    // A step run on the calling thread after the batch, the jobs' steps in job order.
    void Afterwards(std::function<void()> step) { after_.push_back(std::move(step)); }
    // A job that draws again what another job of its batch draws (one band of a picture drawn
    // in bands): the click regions its draws add are the other job's, and are left out.
    void MarkRepeat() { repeat_ = true; }
    bool IsRepeat() const { return repeat_; }

  private:
    friend void RunDrawJobsSideBySide(std::size_t, const std::function<void(std::size_t)>&);
    std::map<const void*, std::shared_ptr<void>> locals_;
    std::vector<std::function<void()>> after_;
    bool repeat_ = false;
};

// The draw job this thread runs, or null.
SideJob* CurrentSideJob();

// Runs draw jobs (renders into pictures of their own) as RunJobsSideBySide does, each as a
// SideJob, then the jobs' steps for the caches in job order on the calling thread. A call from
// inside a draw job runs its jobs inside that job, on its thread.
void RunDrawJobsSideBySide(std::size_t count, const std::function<void(std::size_t)>& job);

// The entry of a kept cache under key for a draw: the cache's own, else in a draw job the job's,
// else null.
template <class Map, class Key>
typename Map::mapped_type* FindKept(Map& shared, const void* tag, const Key& key);

// Where a draw adds an entry to a kept cache: the cache itself, or in a draw job the job's own
// map (handed over afterwards; an entry the cache has by then stays).
template <class Map>
Map& KeptForWriting(Map& shared, const void* tag) {
    SideJob* job = CurrentSideJob();
    if (!job) return shared;
    return job->Local<Map>(tag, [&shared](Map& own) {
        for (auto& entry : own) shared.emplace(entry.first, std::move(entry.second));
    });
}

template <class Map, class Key>
typename Map::mapped_type* FindKept(Map& shared, const void* tag, const Key& key) {
    if (auto it = shared.find(key); it != shared.end()) return &it->second;
    if (!CurrentSideJob()) return nullptr;
    Map& own = KeptForWriting(shared, tag);
    if (auto it = own.find(key); it != own.end()) return &it->second;
    return nullptr;
}

}  // namespace lodestar
