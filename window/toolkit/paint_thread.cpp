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
    std::exception_ptr failure;                  // what the last job threw
    bool running = false;                        // the loop is on a pool thread
    bool stop = false;
    QThread* thread = nullptr;  // the loop's thread while it runs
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
    s.finished.notify_all();
    for (;;) {
        s.wake.wait(lock, [&] { return s.stop || s.job; });
        if (s.job) {
            const std::function<void()>* job = s.job;
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*job)();
            } catch (...) {
                failure = std::current_exception();  // rethrown on the caller's thread
            }
            lock.lock();
            s.job = nullptr;
            s.failure = failure;
            ++s.done;
            s.finished.notify_all();
            continue;
        }
        break;
    }
    s.thread = nullptr;
    s.running = false;
    s.stop = false;
    s.finished.notify_all();
}

// Starts the loop when it is not running; false when no pool thread can be had.
bool EnsureRunning(std::unique_lock<std::mutex>& lock) {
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
    s.running = true;
    s.stop = false;
    pool->start(&Loop);
    s.finished.wait(lock, [&] { return s.thread != nullptr; });
    return true;
}

}  // namespace

void RunOnPaintThread(const std::function<void()>& fn) {
    if (!fn) return;
    PaintThread& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    if ((s.running && s.thread == QThread::currentThread()) || !EnsureRunning(lock)) {
        lock.unlock();
        fn();
        return;
    }
    // One caller at a time: a second window thread waits for the first job to finish.
    s.finished.wait(lock, [&] { return s.job == nullptr; });
    s.job = &fn;
    const std::uint64_t ticket = ++s.handed;
    s.wake.notify_one();
    s.finished.wait(lock, [&] { return s.done >= ticket; });
    if (std::exception_ptr failure = std::exchange(s.failure, nullptr)) {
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
    s.finished.wait(lock, [&] { return !s.running; });
}

}  // namespace lodestar
