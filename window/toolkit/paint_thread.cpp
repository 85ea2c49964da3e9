#include "window/toolkit/paint_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace lodestar {
namespace {

struct PaintThread {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    const std::function<void()>* job = nullptr;  // the function being handed over, if any
    std::uint64_t handed = 0;                    // jobs handed over so far
    std::uint64_t done = 0;                      // jobs finished so far
    std::exception_ptr failure;                  // what a job threw, until its caller takes it
    std::uint64_t failedJob = 0;                 // which job (its number) threw it
    bool running = false;                        // the loop is on a pool thread
    bool stop = false;
    QThread* thread = nullptr;     // the loop's thread while it runs
    std::uint64_t loopsEnded = 0;  // how many loops have ended (a new one may start at once)
};

// Never destroyed: the loop may still wait on it while static objects go at exit.
PaintThread& State() {
    static PaintThread* s = new PaintThread;
    return *s;
}

// The loop of the pool thread: one job at a time until told to stop.
void Loop() {
    PaintThread& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.thread = QThread::currentThread();
    for (;;) {
        s.wake.wait(lock, [&] { return s.stop || s.job; });
        if (s.job) {
            const std::function<void()>* job = s.job;
            const std::uint64_t number = s.handed;  // one job at a time: the newest one
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*job)();
            } catch (...) {
                failure = std::current_exception();  // rethrown on the caller's thread
            }
            lock.lock();
            s.job = nullptr;
            if (failure) {
                s.failure = failure;
                s.failedJob = number;
            }
            ++s.done;
            s.finished.notify_all();
            continue;
        }
        break;
    }
    s.thread = nullptr;
    s.running = false;
    s.stop = false;
    ++s.loopsEnded;
    s.finished.notify_all();
}

// Starts the loop when it is not running; false when no pool thread can be had.
bool EnsureRunning() {
    PaintThread& s = State();
    if (s.running) return true;
    if (!QCoreApplication::instance()) return false;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) return false;
    static bool stopHooks = false;
    if (!stopHooks) {
        // The application, and at exit the pool itself, wait for the pool's threads: the loop
        // must end first (a program may also end without destroying its application).
        stopHooks = true;
        qAddPostRoutine(&StopPaintThread);
        std::atexit(&StopPaintThread);
    }
    // No wait for the loop to begin: a job handed over before it does is the first thing it
    // sees (the thread is only compared while a job runs on it).
    s.running = true;
    s.stop = false;
    pool->start(&Loop);
    return true;
}

}  // namespace

void RunOnPaintThread(const std::function<void()>& fn) {
    if (!fn) return;
    PaintThread& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.running && s.thread == QThread::currentThread()) {
        lock.unlock();
        fn();
        return;
    }
    // One caller at a time: a second window thread waits for the first job to finish. The
    // loop may have been stopped meanwhile, so it is (re)started only once the way is clear.
    s.finished.wait(lock, [&] { return s.job == nullptr; });
    if (!EnsureRunning()) {
        lock.unlock();
        fn();
        return;
    }
    s.job = &fn;
    const std::uint64_t ticket = ++s.handed;
    s.wake.notify_one();
    s.finished.wait(lock, [&] { return s.done >= ticket; });
    if (s.failure && s.failedJob == ticket) {
        std::exception_ptr failure = std::exchange(s.failure, nullptr);
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

void StopPaintThread() {
    PaintThread& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.running || s.thread == QThread::currentThread()) return;
    s.stop = true;
    s.wake.notify_one();
    const std::uint64_t ended = s.loopsEnded;
    s.finished.wait(lock, [&] { return s.loopsEnded != ended; });
}

}  // namespace lodestar
