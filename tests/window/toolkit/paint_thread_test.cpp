#include "window/toolkit/paint_thread.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/window/toolkit/gui_environment.h"

namespace {

using namespace lodestar;

// Qt's raster engine draws inline only on a thread of its global pool; the glyph caches are per
// thread, so every paint must land on the same one.
TEST(PaintThread, RunsEveryPaintOnOneThreadOfTheGlobalPool) {
    QThread* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        QThread* seen = nullptr;
        bool inPool = false;
        RunOnPaintThread([&] {
            seen = QThread::currentThread();
            inPool = QThreadPool::globalInstance()->contains(seen);
        });
        EXPECT_TRUE(inPool);
        EXPECT_NE(seen, QThread::currentThread());
        if (first == nullptr) first = seen;
        EXPECT_EQ(seen, first) << "paint " << i;
    }
}

TEST(PaintThread, NestedCallsRunInlineAndFailuresReachTheCaller) {
    int order = 0;
    RunOnPaintThread([&] {
        RunOnPaintThread([&] { order = order * 10 + 1; });  // would wait for itself otherwise
        order = order * 10 + 2;
    });
    EXPECT_EQ(order, 12);

    EXPECT_THROW(RunOnPaintThread([] { throw std::runtime_error("broken paint"); }),
                 std::runtime_error);
    bool ran = false;
    RunOnPaintThread([&] { ran = true; });
    EXPECT_TRUE(ran) << "a failed paint leaves the thread serving";
}

TEST(PaintThread, CallersFromSeveralThreadsTakeTurnsAndAStopRestarts) {
    int running = 0, overlaps = 0, total = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                RunOnPaintThread([&] {
                    if (++running > 1) ++overlaps;
                    ++total;
                    --running;
                });
            }
        });
    }
    for (std::thread& c : callers) c.join();
    EXPECT_EQ(total, 200);
    EXPECT_EQ(overlaps, 0);

    StopPaintThread();
    StopPaintThread();  // twice is harmless
    bool inPool = false;
    RunOnPaintThread(
        [&] { inPool = QThreadPool::globalInstance()->contains(QThread::currentThread()); });
    EXPECT_TRUE(inPool);
}

// The thread may be stopped while callers wait their turn: each of them still gets its paint
// done (on a restarted thread), none waits for a loop that has gone.
TEST(PaintThread, StopsBetweenWaitingCallersLoseNoPaint) {
    std::atomic<int> total{0};
    std::atomic<bool> painting{true};
    std::thread stopper([&] {
        while (painting) StopPaintThread();
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) RunOnPaintThread([&] { ++total; });
        });
    }
    for (std::thread& c : callers) c.join();
    painting = false;
    stopper.join();
    EXPECT_EQ(total, 600);
}

}  // namespace
