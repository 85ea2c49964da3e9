// The paint thread: every picture of the window is drawn on one thread of Qt's global pool.
//
// Qt's raster engine splits each large fill, blend and image conversion across the global thread
// pool unless the painting thread is itself one of the pool's threads. On a desktop the wake-ups
// of that split cost more than the split saves (a full page paint took two to five times longer),
// so the window hands its drawing to one long-lived pool thread and waits for it: the engine then
// draws inline, and the thread's own font and glyph caches stay warm from paint to paint.
//
// Only drawing runs there: the caller stays blocked while it runs, so the window's state is read
// and written by one thread at a time, and anything that touches a widget or a timer stays on the
// window's thread, outside the function handed over.
//
// Index:
//   RunOnPaintThread   draws fn on the paint thread and waits (inline when already there)
//   StopPaintThread    ends the thread (exit; safe to call more than once)
#pragma once

#include <functional>

namespace lodestar {

// Runs fn on the paint thread and returns when it has finished. Runs fn at once on the calling
// thread when that is the paint thread, or when there is no application object or pool thread.
void RunOnPaintThread(const std::function<void()>& fn);

// Ends the paint thread; the next RunOnPaintThread starts it again.
void StopPaintThread();

}  // namespace lodestar
