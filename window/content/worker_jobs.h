// Independent jobs of one paint run side by side on a few kept helper threads.
#pragma once

#include <cstddef>
#include <functional>

namespace lodestar {

// Runs job(0) .. job(count - 1), each once, on the calling thread and up to seven helper
// threads (no more than the machine has cores), and returns when all have ended. Jobs must not
// throw or touch the window's caches; each writes only its own result. The helpers are started
// when first needed and then kept for later calls. Where no thread can be started, while
// another thread's call runs, or from inside a job, the calling thread runs them all.
void RunJobsSideBySide(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace lodestar
