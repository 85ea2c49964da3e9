// The launcher's main window and its message loop.
//
// A fixed-size QWidget with its own logical-unit back buffers; Qt's high-DPI scaling is off, so
// one device pixel is one widget pixel and UiScale() converts logical units to pixels. The
// window's duties of the classic message loop are Qt events and timers here: timer 1 is the
// animation tick (16 or 33 ms, precise), timer 3 the hourly content refresh, and the worker
// messages arrive as posted events (worker_events.h).
//
// Index:
//   WindowState, Win               the window's own state (timer, idle pre-paint, artwork)
//   LauncherWindow                 the widget
//   RunLauncherWindow              the whole window run
//   CreateLauncherWindow, DestroyLauncherWindow   the window's birth and end (tests use them)
//   LogStatus, SetStatus, RefreshSignedInUser, UserFilePath, UiScale, ComputeWindowSize
//   InvalidateWindow, InvalidateDeviceRect
//   PrepareQtEnvironment
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "window/painting_host.h"

class QScreen;

namespace lodestar {

class LauncherWindow;

struct WindowState {
    std::uint64_t lastInputTick = 0;  // TickCount of the last keyboard or mouse event
    bool animationTimerOn = false;    // timer 1 runs
    int timerPeriod = 0;              // 16 or 33 ms
    bool animating = false;           // the last animation step reported work left
    bool idlePrepaintDone = false;    // the idle pre-paint found nothing more to do
    int lastPaintedProgress = 0;      // progress of the last completed paint
    QPointer<LauncherWindow> mainWindow;
    QImage artworkImage;
    QImage logoImage;  // null when the program has no logo
};
WindowState& Win();

class LauncherWindow final : public QWidget, public PresentTarget {
  public:
    explicit LauncherWindow(QSize clientSize);
    ~LauncherWindow() override;

    // Timer 1: (re)arms at period ms; stops.
    void SetAnimationTimer(int period);
    void KillAnimationTimer();
    bool AnimationTimerActive() const { return animationTimer_.isActive(); }
    // Timer 3: the hourly content refresh.
    void StartRefreshTimer();
    bool RefreshTimerActive() const { return refreshTimer_.isActive(); }

    // Copies rect of source onto the window (the present step of a paint or a tick).
    void Present(const QImage& source, const QRect& rect) override;
    // The window's visible pixels (what the last present left on screen).
    const QImage& ScreenImage() const { return screen_; }

    // The event loop is about to block (no event waiting): the idle pre-paint may run.
    void OnAboutToBlock();
    // Timer 1's step: the animation frame, the play panel's progress, the idle pre-paint and
    // the next period (16 ms, 33 ms when idle, or stopped).
    void AnimationTick();

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void UpdateCursorShape(float x, float y);
    void MaybeIdlePrepaint();

    QBasicTimer animationTimer_;
    QBasicTimer refreshTimer_;
    QImage screen_;         // what is on screen: presented pixels
    bool closing_ = false;  // DestroyLauncherWindow was asked
    bool presenting_ = false;
    QRect pendingPresent_;
};

// Sets what Qt must know before the application object exists: no high-DPI scaling, the xcb
// platform when an X display exists, the application's identity.
void PrepareQtEnvironment();

// The window run: hand-off, start-up work, the window, the first job, the event loop.
// Returns AppState's exitCode.
int RunLauncherWindow();

// The window's creation (steps from the choices to the first job); throws
// "Cannot open the launcher window." when no window can be made. Needs a QApplication.
LauncherWindow* CreateLauncherWindow();
// Closes the window for good: detaches the worker sink and deletes the widget.
void DestroyLauncherWindow();

// Records statusText in the activity log when it differs from the last entry, then repaints.
void LogStatus();
// statusText = text, then LogStatus.
void SetStatus(const std::string& text);
// Reads the signed-in name; repaints when it changed.
void RefreshSignedInUser();
// install folder / "TamblewickDemo" / "twuser.txt".
std::string UserFilePath();
// The client width divided by 1280 (1 without a window).
float UiScale();
// The client size for a screen scale and work area: 1280 x 820 times the smaller of 0.92 x the
// screen's scale and what fits the work area less the frame.
QSize ComputeWindowSize(float screenScale, QSize workArea, QSize frame);
// The same for a screen (the primary one when null).
QSize ComputeWindowSize(QScreen* screen);

// Registers the window's side of the core's window services (status log, Home page, content
// refresh, game loader).
void RegisterWindowServices();

// Invalidates the whole client area (without erasing).
void InvalidateWindow();
// Invalidates a device-pixel rectangle.
void InvalidateDeviceRect(const QRect& rect);

}  // namespace lodestar
