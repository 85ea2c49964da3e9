/*
 * Turns Qt events into the launcher window's input, painting, timing and shutdown. Pointer
 * positions are divided by one scale factor and resolved to an action; changes mark a device-pixel
 * region, which the next paint event passes to PaintWindow before it copies a retained image to
 * the screen. A timer tick drives the animation, chooses its own next period and stops itself when
 * nothing needs it, so input handlers ask for it again. The run sets the environment before the
 * application object exists and loads the content before it creates the window.
 */
#include "window/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "core/app_state.h"
#include "core/state_files.h"
#include "core/window_services.h"
#include "window/action_dispatcher.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/content_refresh.h"
#include "window/dropdown.h"
#include "window/frame_drawing.h"
#include "window/hit_layers.h"
#include "window/launcher_services.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/paint_thread.h"
#include "window/toolkit/program_resources.h"
#include "window/web_host.h"
#include "window/window_pages.h"
#include "window/worker_events.h"

namespace lodestar {
namespace {

constexpr const char* kWindowIdentity = "TamblewickLodestarLauncher";

twlauncher::AppState& A() { return twlauncher::App(); }

// InvalidateWindow and InvalidateDeviceRect fill this. While it is empty, a paint event only
// copies screen_ and renders nothing.
QRegion g_invalid;        // device pixels waiting for a real paint
// Set by OnAboutToBlock and cleared by each input event; MaybeIdlePrepaint works only while it is
// true, so input already queued goes first.
bool g_sawBlock = false;  // the event loop blocked since the last input

// These events restart the idle clock. Enter and Leave count too, so a pointer merely crossing the
// window delays the idle work.
bool IsInputEvent(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Leave:
        case QEvent::Enter:
            return true;
        default:
            return false;
    }
}

// The classic character of a key press: control characters for the editing keys, else the
// key's text (one or more UTF-16 units).
QString CharactersOf(const QKeyEvent* e) {
    // The editing keys get fixed codes, so they do not depend on the text the platform attaches to
    // the key.
    switch (e->key()) {
        case Qt::Key_Escape:
            return QString(QChar(27));
        case Qt::Key_Backspace:
            return QString(QChar(8));
        case Qt::Key_Tab:
            return QString(QChar(9));
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QString(QChar(13));
        default:
            return e->text();
    }
}

}  // namespace

WindowState& Win() {
    static WindowState state;
    return state;
}

// --- the widget ---------------------------------------------------------------------------

LauncherWindow::LauncherWindow(QSize clientSize) {
    setObjectName(QString::fromLatin1(kWindowIdentity));
    setWindowTitle(QStringLiteral("Tamblewick Lodestar"));
    // Fixed size: no sizing border and no maximise box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(clientSize);
    // Qt no longer clears the background, so paintEvent has to cover the whole exposed rectangle
    // itself; it does so from screen_.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    QPixmap icon;
    if (icon.loadFromData(ProgramResource(QStringLiteral("ICON")))) setWindowIcon(QIcon(icon));
    // The dispatcher exists only once there is an application object. Passing this as the context
    // ends the connection when the window is destroyed.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this,
                         [this] { OnAboutToBlock(); });
    }
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::SetAnimationTimer(int period) {
    // Starting a timer that already runs replaces its period, so the caller need not stop it
    // first.
    animationTimer_.start(period, Qt::PreciseTimer, this);
}

void LauncherWindow::KillAnimationTimer() { animationTimer_.stop(); }

// 3600000 ms is one hour; a coarse timer may drift a little, which does not matter at that length.
void LauncherWindow::StartRefreshTimer() { refreshTimer_.start(3600000, Qt::CoarseTimer, this); }

void LauncherWindow::Present(const QImage& source, const QRect& rect) {
    // A new size discards the retained image. The black fill gives pixels that have not been
    // presented yet a defined value.
    if (screen_.size() != size()) {
        screen_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        screen_.fill(Qt::black);
    }
    // Source and screen_ share one coordinate system: the clipped rectangle is read from and
    // written to the same place.
    const QRect r = rect.intersected(QRect(QPoint(0, 0), size()));
    if (r.isEmpty()) return;
    {
        QPainter p(&screen_);
        // Source mode replaces the pixels, alpha included, instead of blending them over the
        // previous frame.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r, source, r);
    }
    // Inside paintEvent no update is requested, because that event copies screen_ afterwards
    // anyway. The rectangle is only remembered, in case it reaches beyond the exposed area.
    if (presenting_) {
        pendingPresent_ = pendingPresent_.united(r);
    } else {
        update(r);
    }
}

void LauncherWindow::OnAboutToBlock() { g_sawBlock = true; }

bool LauncherWindow::event(QEvent* e) {
    if (IsInputEvent(e->type())) {
        // Stamped before the event is dispatched, so the handlers already see an idle time near
        // zero.
        Win().lastInputTick = TickCount();
        g_sawBlock = false;
    }
    return QWidget::event(e);
}

void LauncherWindow::paintEvent(QPaintEvent* e) {
    presenting_ = true;
    pendingPresent_ = QRect();
    const QRect whole(QPoint(0, 0), size());
    // A size mismatch means screen_ holds nothing usable, so the whole window is rendered whatever
    // was marked.
    if (screen_.size() != size()) g_invalid = QRegion(whole);
    if (!g_invalid.isEmpty()) {
        // One bounding rectangle is painted, not the separate parts: 10 x 10 marks at (0, 0) and
        // (100, 50) give a single area of 110 x 60.
        const QRect r = g_invalid.boundingRect();
        // Emptied before painting, so that an invalidation made during PaintWindow is kept for the
        // next event.
        g_invalid = QRegion();
        PaintWindow(this, size(), r.contains(whole) ? std::nullopt : std::optional<QRect>(r),
                    false);
    }
    presenting_ = false;
    if (!screen_.isNull()) {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect(), screen_, e->rect());
    }
    // What was presented outside the exposed rectangle is in screen_ but not yet on the screen,
    // and needs another paint event.
    if (!pendingPresent_.isEmpty() && !e->rect().contains(pendingPresent_)) update(pendingPresent_);
}

void LauncherWindow::closeEvent(QCloseEvent* e) {
    if (closing_) {
        e->accept();
        return;
    }
    // Ignoring the event keeps Qt from closing the window itself; DestroyLauncherWindow does that
    // in its own order, or the setup job's end brings it about.
    e->ignore();
    twlauncher::AppState& app = A();
    // A thread stays joinable until it is joined, so a job that has finished but has not been
    // joined still takes this branch.
    if (app.setupThread.joinable()) {
        // The job sees the flag, finishes with its own message, and its finish closes us.
        app.closeAfterJob = true;
        // The wish to close is recorded before the cancel request, so it is already there when the
        // job reacts.
        app.cancelRequested.exchange(true);
        SetStatus("Closing setup safely...");
        return;
    }
    DestroyLauncherWindow();
}

void LauncherWindow::timerEvent(QTimerEvent* e) {
    if (e->timerId() == animationTimer_.timerId()) {
        AnimationTick();
    } else if (e->timerId() == refreshTimer_.timerId()) {
        Services().startContentRefreshJob();
    } else {
        QWidget::timerEvent(e);
    }
}

void LauncherWindow::UpdateCursorShape(float x, float y) {
    setCursor(IsOverClickable(x, y) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LauncherWindow::mouseMoveEvent(QMouseEvent* e) {
    // Event positions are device pixels, hit regions are logical units. In a window 1600 wide the
    // scale is 1.25, so pixel 500 becomes 400.
    const float s = UiScale();
    const float x = float(e->position().x()) / s;
    const float y = float(e->position().y()) / s;
    if (UpdateHover(x, y, (e->buttons() & Qt::LeftButton) != 0)) InvalidateWindow();
    UpdateCursorShape(x, y);
    EnsureAnimationTimer();
}

void LauncherWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const float s = UiScale();
    // A press only updates the pressed look; the action waits for the release.
    if (UpdateHover(float(e->position().x()) / s, float(e->position().y()) / s, true)) {
        InvalidateWindow();
    }
    EnsureAnimationTimer();
}

void LauncherWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const float s = UiScale();
    const float x = float(e->position().x()) / s;
    const float y = float(e->position().y()) / s;
    UpdateHover(x, y, false);
    // The release point alone selects the region. The action may destroy the window, but the
    // object is deleted later, so the call below still has a valid this.
    HandleAction(HitTestClick(x, y));
    EnsureAnimationTimer();
}

void LauncherWindow::wheelEvent(QWheelEvent* e) {
    const float s = UiScale();
    // The clamp keeps the cast below from wrapping: 40000 would become -25536 and scroll the other
    // way.
    const int delta = std::clamp(e->angleDelta().y(), -32768, 32767);
    if (delta == 0) return;
    if (ScrollByWheel(float(e->position().x()) / s, float(e->position().y()) / s,
                      static_cast<std::int16_t>(delta))) {
        LogStatus();
    }
}

void LauncherWindow::leaveEvent(QEvent*) {
    // The point (-1, -1) tells UpdateHover that the pointer is outside.
    if (UpdateHover(-1, -1, false)) InvalidateWindow();
    EnsureAnimationTimer();
}

void LauncherWindow::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter starts the game only on the Home page with no job running; in all other cases it
        // presses the focused buy button, as Space does.
        if (A().setupState != twlauncher::SetupState::Busy && CurrentPage() == PageId::Home) {
            HandleAction(Action::Play);
        } else {
            HandleAction(PressFocusedBuyButton());
        }
    } else if (key == Qt::Key_Space) {
        HandleAction(PressFocusedBuyButton());
    }
    // The action above may have destroyed the window, and then no text key is handled.
    if (!Win().mainWindow) return;
    bool changed = false;
    // OnTextKey stands left of the ||, so it runs for each UTF-16 unit even after an earlier one
    // reported a change.
    for (QChar c : CharactersOf(e)) changed = OnTextKey(c.unicode()) || changed;
    if (changed) LogStatus();
}

// Refusing to move the focus makes Qt deliver Tab to keyPressEvent, where it becomes character 9.
bool LauncherWindow::focusNextPrevChild(bool) { return false; }

void LauncherWindow::changeEvent(QEvent* e) {
    // The tick stops itself while the window is minimised, so restoring has to start it again.
    if (e->type() == QEvent::WindowStateChange && !isMinimized()) EnsureAnimationTimer();
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The user may have signed in or out elsewhere while the window was inactive, so the name
        // is read again.
        RefreshSignedInUser();
        EnsureAnimationTimer();
    }
    QWidget::changeEvent(e);
}

void LauncherWindow::resizeEvent(QResizeEvent* e) {
    EnsureAnimationTimer();
    QWidget::resizeEvent(e);
}

void LauncherWindow::AnimationTick() {
    WindowState& w = Win();
    twlauncher::AppState& app = A();
    AnimateFrame();

    const bool progressRuns =
        app.setupState == twlauncher::SetupState::Busy && CurrentPage() == PageId::Home;
    if (progressRuns && w.lastPaintedProgress != app.progress) {
        const QRectF p = GetPlayPanelRect();
        const float s = UiScale();
        const int left = int(p.x() * s);
        const int top = int(p.y() * s);
        // int() cuts off the fraction, so one is added to cover the last partial pixel. With x
        // 100.5, width 200 and scale 1.25, left is 125 and right is 376.
        const int right = int((p.x() + p.width()) * s) + 1;
        const int bottom = int((p.y() + p.height()) * s) + 1;
        // QRect takes its second point as inclusive, hence the minus one: the example covers
        // pixels 125 to 375.
        InvalidateDeviceRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }

    const std::uint64_t now = TickCount();
    const std::uint64_t idleFor = now - w.lastInputTick;
    MaybeIdlePrepaint();

    const bool visible = !isMinimized() && isVisible();
    // About 60 ticks a second while the user is active, about 30 after 400 ms without input. A
    // running cross-fade overrides this with 16.
    const int idlePeriod = idleFor >= 400 ? 33 : 16;
    int period = 0;
    // Tested before visibility, so the tick goes on during a setup job on the Home page even when
    // the window is minimised.
    if (progressRuns) {
        period = CrossFadeRunning ? 16 : idlePeriod;
    } else if (!visible) {
        KillAnimationTimer();
        // The flag goes down together with the timer, because CreateLauncherWindow starts a timer
        // only when it is false.
        w.animationTimerOn = false;
        return;
    } else if (w.animating) {
        period = CrossFadeRunning ? 16 : idlePeriod;
    } else if (CrossFadeRunning) {
        // Nothing moves here, but the tick has to stay alive until MaybeIdlePrepaint has finished
        // its work.
        period = 16;
    } else if (!w.idlePrepaintDone) {
        period = idlePeriod;
    } else {
        KillAnimationTimer();
        w.animationTimerOn = false;
        return;
    }
    // Restarting begins the interval anew, so the timer is touched only when the period really
    // changes.
    if (period != w.timerPeriod) {
        w.timerPeriod = period;
        SetAnimationTimer(period);
    }
}

void LauncherWindow::MaybeIdlePrepaint() {
    WindowState& w = Win();
    if (!FrameSurface().HasBitmap() || w.idlePrepaintDone) return;
    // Needs more than 400 ms without input and an event loop that has gone to sleep since, meaning
    // that no events were waiting.
    if (TickCount() - w.lastInputTick <= 400 || !g_sawBlock) return;
    bool more = false;
    RunOnPaintThread([&more] {
        // The single pixel only supplies a painter carrying the window's scale; whatever is drawn
        // on it is thrown away.
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter g(&pixel);
        const float s = UiScale();
        g.setWorldTransform(QTransform::fromScale(s, s));
        more = PrewarmPages(g);
    });
    // While more work remains the flag stays false, and the next tick continues.
    if (!more) w.idlePrepaintDone = true;
}

// --- services of the window ---------------------------------------------------------------

void LogStatus() {
    twlauncher::AppState& app = A();
    // The first 10 characters are the time and two spaces, as in "14:05:09  Ready", so the
    // comparison starts at the text. A repeated message adds no line but still repaints.
    const bool same = !app.activityLog.empty() && app.activityLog.back().size() >= 10 &&
                      app.activityLog.back().compare(10, std::string::npos, app.statusText) == 0;
    if (!same) {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02u:%02u:%02u  ", unsigned(local.tm_hour),
                      unsigned(local.tm_min), unsigned(local.tm_sec));
        // The oldest lines are dropped after this, so the log holds at most 40.
        app.activityLog.push_back(prefix + app.statusText);
        while (app.activityLog.size() > 40) app.activityLog.pop_front();
    }
    InvalidateWindow();
}

void SetStatus(const std::string& text) {
    A().statusText = text;
    LogStatus();
}

void RefreshSignedInUser() {
    const std::string name = checkout::GetSignedInName(QString()).toStdString();
    // The comparison saves a full repaint each time the window is activated with the same user.
    if (name != A().signedInUser) {
        A().signedInUser = name;
        InvalidateWindow();
    }
}

std::string UserFilePath() {
    return (std::filesystem::path(A().options.installDir) / "TamblewickDemo" / "twuser.txt")
        .string();
}

float UiScale() {
    const LauncherWindow* w = Win().mainWindow;
    // The layout is 1280 units wide, and the scale comes from the width alone. Without a window it
    // is 1, so callers can always divide by it.
    return w ? float(w->width()) / 1280.0f : 1.0f;
}

QSize ComputeWindowSize(float screenScale, QSize workArea, QSize frame) {
    // The window takes 92 percent of the screen's scale unless the work area is smaller. At scale
    // 1 on 1920 x 1040 this gives 1177 x 754.
    float s = screenScale * 0.92f;
    if (workArea.width() > 0 && workArea.height() > 0) {
        const float availW = float(workArea.width() - frame.width());
        const float availH = float(workArea.height() - frame.height());
        // The tightest of the three limits wins. At scale 2 with the same area and a 32-pixel
        // title bar, the height allows (1040 - 32) / 820 = 1.229, a width of 1573.
        s = std::min({s, availW / 1280.0f, availH / 820.0f});
    }
    return QSize(int(s * 1280), int(s * 820));
}

QSize ComputeWindowSize(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all the empty work area sets no limit, and the result is 1177 x 754.
    if (!screen) return ComputeWindowSize(1.0f, QSize(), QSize());
    // 96 dots per inch count as scale 1, so 144 give 1.5.
    const float scale = float(screen->logicalDotsPerInchX() / 96.0);
    // The window manager's frame is not known before the window is mapped; the title bar of
    // the usual themes is allowed for.
    return ComputeWindowSize(scale, screen->availableGeometry().size(), QSize(0, 32));
}

void InvalidateWindow() {
    LauncherWindow* w = Win().mainWindow;
    if (!w) return;
    // The full rectangle replaces the region, since it covers any smaller marks made before.
    g_invalid = QRegion(QRect(QPoint(0, 0), w->size()));
    w->update();
}

void InvalidateDeviceRect(const QRect& rect) {
    LauncherWindow* w = Win().mainWindow;
    if (!w) return;
    // Adds to what is already waiting; the rectangle is in device pixels, not logical units.
    g_invalid += rect;
    w->update(rect);
}

void RegisterWindowServices() {
    twlauncher::WindowServices& w = twlauncher::Window();
    w.logStatus = [] { LogStatus(); };
    w.goToHomePage = [] { GoToPage(PageId::Home); };
    RegisterContentWindowServices(w);
    if (checkout::WebHost().runGameLoaderWindow) {
        // The loader is a window, so it runs on the window thread while the setup thread waits;
        // with the window gone it counts as the time-out (the game keeps running).
        w.runGameLoader = [](std::int32_t pid, int timeoutMs) {
            // This value stands when the job below does not run. The lambda writes to it by
            // reference, which requires RunOnWindowThread to wait for the job.
            int result = 3;
            RunOnWindowThread([&] {
                result = checkout::WebHost().runGameLoaderWindow(Win().mainWindow.data(),
                                                                 std::uint32_t(pid), timeoutMs);
            });
            return result;
        };
    } else {
        // Cleared explicitly, so a loader set by an earlier registration does not remain.
        w.runGameLoader = nullptr;
    }
}

// --- the window run -----------------------------------------------------------------------

void PrepareQtEnvironment() {
    // One device pixel per widget pixel: the window scales its own drawing.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // A scale factor inherited from the environment would otherwise come on top of the window's
    // own scaling.
    qunsetenv("QT_SCALE_FACTOR");
    // The game loader finds windows through X11, so the launcher runs on the X server whenever
    // one exists (also inside a Wayland session through XWayland).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Reached only when no platform was chosen in the environment; an explicit choice is kept.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // WM_CLASS is (resource name, application name): both carry the window's identity.
    qputenv("RESOURCE_NAME", kWindowIdentity);
    QCoreApplication::setApplicationName(QString::fromLatin1(kWindowIdentity));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kWindowIdentity));
}

LauncherWindow* CreateLauncherWindow() {
    twlauncher::AppState& app = A();
    LauncherServices& svc = Services();
    app.createShortcut = !app.options.noShortcut;
    // The values 0 and 1 are explicit choices and win; any other value, such as -1, falls back to
    // what is installed in the folder.
    app.stonemarkChoice = app.options.stonemarkWanted == 0 || app.options.stonemarkWanted == 1
                              ? app.options.stonemarkWanted == 1
                              : svc.isStonemarkInstalled(app.options.installDir);
    app.mosslingChoice = app.options.mosslingWanted == 0 || app.options.mosslingWanted == 1
                             ? app.options.mosslingWanted == 1
                             : svc.isMosslingInstalled(app.options.installDir);

    const QSize client = ComputeWindowSize(nullptr);
    // A work area no larger than the frame gives a zero or negative size, which cannot be shown.
    if (client.width() < 1 || client.height() < 1) {
        throw std::runtime_error("Cannot open the launcher window.");
    }
    auto* window = new LauncherWindow(client);
    Win().mainWindow = window;
    // The gate, the hooks and the services are set up before the first job is started further
    // down.
    AttachWindowGate(new WindowGate(window));
    InstallToolkitHooks();
    RegisterWindowServices();

    RefreshSignedInUser();
    svc.detectLauncherUpdated();
    twlauncher::LoadAddonSizes();
    if (!app.options.noUpdate) svc.startContentRefreshJob();
    // Idle time is counted from here, so the prepaint does not begin right after the start.
    Win().lastInputTick = TickCount();
    window->show();
    // The native window handle exists only once the window has been shown, so the connection
    // cannot be made earlier.
    if (QWindow* handle = window->windowHandle()) {
        QObject::connect(handle, &QWindow::screenChanged, window, [window](QScreen* screen) {
            // The size follows the new screen's density and work area; UiScale derives from the
            // width, so the drawing adapts with it.
            window->setFixedSize(ComputeWindowSize(screen));
            LogStatus();
        });
    }
    // Events sent by show() may already have started the timer.
    if (!Win().animationTimerOn) {
        Win().animationTimerOn = true;
        Win().timerPeriod = 16;
        window->SetAnimationTimer(16);
    }
    checkout::PrewarmWebView(window, QString(), {});
    if (!app.options.noUpdate) window->StartRefreshTimer();

    // The folder is inspected last, only when no option and no installed copy has decided the
    // matter.
    const bool runCheck = app.options.installDirExplicit || app.options.install ||
                          app.options.play || app.options.noUpdate ||
                          svc.isRunningInstalledCopy() ||
                          !svc.detectInstallation(app.options.installDir);
    if (runCheck) {
        // The arguments mean no repair, check only, no reinstall.
        svc.startSetupJob(false, true, false);
    } else {
        ShowFoundGameStatus();
        LogStatus();
    }
    return window;
}

void DestroyLauncherWindow() {
    WindowState& w = Win();
    LauncherWindow* window = w.mainWindow;
    // A second call finds no window and returns, so several closing paths may end here.
    if (!window) return;
    window->KillAnimationTimer();
    w.animationTimerOn = false;
    DetachWindowGate();
    ReleasePaintingHost();
    // From here on InvalidateWindow and InvalidateDeviceRect do nothing, and keyPressEvent stops
    // after its action.
    w.mainWindow = nullptr;
    window->hide();
    // Deletion is deferred because the call often comes from one of the window's own event
    // handlers.
    window->deleteLater();
    QCoreApplication::exit(0);
}

int RunLauncherWindow() {
    twlauncher::AppState& app = A();
    LauncherServices& svc = Services();
    if (svc.handOffToInstalledLauncher()) return app.exitCode;

    // Must come before the application object, since Qt reads these variables while constructing
    // it.
    PrepareQtEnvironment();
    // The application object lives until the process ends: the window's caches are released
    // after this function returns and need it. The leftover check's crash dialog uses it too.
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv, so both must outlive it; hence the
        // statics.
        static int argc = 1;
        static char name[] = "TamblewickLauncher";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        // Numbers in files and texts are read and written the "C" way, whatever Qt set.
        std::setlocale(LC_NUMERIC, "C");
    }
    // Hiding the window would otherwise make Qt quit by itself; the loop is meant to end through
    // DestroyLauncherWindow.
    QApplication::setQuitOnLastWindowClosed(false);
    // A switch to DirectX 9 made by the check counts for this very window.
    svc.checkLeftoverSession();
    twlauncher::LoadRendererChoice();
    LoadLauncherArtwork();
    InstallContentToolkitHooks();
    CalendarGlyphPainter() = [](QPainter& g, float x, float y, float scale, int day, bool active) {
        DrawCalendarGlyph(g, x, y, scale, day, active);
    };
    LoadContent(&Win().artworkImage, Win().logoImage.isNull() ? nullptr : &Win().logoImage,
                twlauncher::ContentFolderPath(), [] { LoadDisplayFontFromResources(); });

    QPointer<LauncherWindow> window = CreateLauncherWindow();
    // If the window was already destroyed during creation, its exit call came before the loop and
    // had no effect, so entering exec now would never return.
    if (window && Win().mainWindow) QApplication::exec();
    // Covers a loop that ended in some other way with the window still open.
    if (Win().mainWindow) DestroyLauncherWindow();
    // The pointer is null if the deferred deletion already ran; otherwise the window is deleted
    // here, since the loop no longer runs to do it.
    delete window.data();
    ReleaseBackdrop();
    return app.exitCode;
}

}  // namespace lodestar
