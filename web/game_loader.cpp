/*
 * Bridges the time between starting the game and its first visible window. RunGameLoaderWindow
 * blocks its caller in a nested event loop, where a step every 33 ms looks at the game process and
 * its X11 windows. Once a hidden game window is found, the step puts a LoaderWindow in its place
 * and keeps the two aligned. The step and the two signal handlers all end the wait through finish,
 * which stores the result that decides the clean-up after the loop.
 */
#include "web/game_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/process.h"
#include "platform/x11_windows.h"
#include "web/loader_painter.h"

namespace checkout {
namespace {

constexpr const char* kGameWindowClass = "Gamebryo Application";

class LoaderWindow : public QWidget {
  public:
    explicit LoaderWindow(std::uint64_t start)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
          start_(start) {
        setWindowTitle(QStringLiteral("Tamblewick Lodestar"));
        // Every frame covers the whole window: no background erase, no flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Closing the window deletes it, which clears the QPointer in RunGameLoaderWindow. That
        // null pointer is how the player's close is noticed.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    void StartAnimation() { timer_ = startTimer(33, Qt::PreciseTimer); }
    ~LoaderWindow() override {
        if (timer_) killTimer(timer_);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The scale is relative to 96 dpi, so 144 dpi gives 1.5.
        PaintLoader(p, rect(), start_, QStringLiteral("Starting Tamblewick\u2026"),
                    logicalDpiX() / 96.0);
    }
    void timerEvent(QTimerEvent*) override { update(); }

  private:
    std::uint64_t start_;
    int timer_ = 0;
};

}  // namespace

int RunGameLoaderWindow(QWidget* launcherWidget, std::uint32_t pid, int timeoutMs) {
    // Guarded because events run in the nested loop and may destroy the launcher. Each later use
    // tests for null first.
    QPointer<QWidget> launcher(launcherWidget);
    twplatform::SpawnedProcess game = twplatform::OpenProcessById(pid_t(pid));
    twplatform::X11Windows x11;
    const std::uint64_t start = TickCount();
    std::uint64_t lastMove = 0;
    bool launcherHidden = false;
    std::uint32_t gameWindow = 0;
    QPointer<LoaderWindow> loader;
    bool loaderMade = false;
    int result = kLoaderTimedOut;

    QEventLoop loop;
    auto finish = [&](int r) {
        result = r;
        loop.exit();
    };
    std::unique_ptr<QSocketNotifier> ended;
    // A pidfd becomes readable when its process exits, so the end is noticed between ticks.
    // Without a pidfd, the check at the top of step still finds it.
    if (game.pidfd >= 0) {
        ended = std::make_unique<QSocketNotifier>(game.pidfd, QSocketNotifier::Read);
        QObject::connect(ended.get(), &QSocketNotifier::activated, &loop,
                         [&] { finish(kLoaderGameEnded); });
    }
    if (launcher) {
        QObject::connect(launcher, &QObject::destroyed, &loop, [&] { finish(kLoaderTimedOut); });
    }

    // The order matters: the end of the game and a closed loader are settled before any window is
    // created or moved, and the timeout comes last, so a game that shows itself on the final tick
    // still counts as shown.
    auto step = [&] {
        if (twplatform::HasProcessEnded(game, 0)) return finish(kLoaderGameEnded);
        // loaderMade stays true once set, so a null loader here means it was closed, not that it
        // has yet to be made. It also prevents a second loader.
        if (loaderMade && !loader) return finish(kLoaderClosedByPlayer);
        const std::vector<twplatform::ForeignWindow> windows = x11.WindowsOfProcess(pid);
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& w : windows) {
                // A visible dialog counts as much as the main window, so the loader does not stay
                // over a message that the player has to answer.
                const bool match = pass == 0 ? w.windowClass == kGameWindowClass : w.dialog;
                if (match && w.visible) return finish(kLoaderGameShown);
            }
        }
        // The id is kept from the first match on, hidden or not, so later steps follow the same
        // window.
        if (gameWindow == 0) {
            for (const auto& w : windows) {
                if (w.windowClass == kGameWindowClass) {
                    gameWindow = w.id;
                    break;
                }
            }
        }
        // From here on this rectangle hides the outer process handle of the same name.
        twplatform::WindowRect game{};
        if (gameWindow != 0 && x11.OuterRect(gameWindow, game)) {
            if (!loaderMade) {
                QScreen* screen = launcher ? launcher->screen() : QGuiApplication::primaryScreen();
                const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 820);
                // Centres the game's size in the work area: 1280 wide on 1920 gives an offset of
                // 320. A game larger than the area gets offset 0 and starts at its top left
                // corner.
                const int x = work.left() + std::max(0, (work.width() - game.width) / 2);
                const int y = work.top() + std::max(0, (work.height() - game.height) / 2);
                auto* w = new LoaderWindow(start);
                w->move(x, y);
                w->resize(game.width, game.height);
                w->show();
                w->raise();
                w->activateWindow();
                if (LoaderAnimationsEnabled()) w->StartAnimation();
                loader = w;
                loaderMade = true;
                // Remembered only if the launcher was visible, so one that was already hidden is
                // not brought up at the end.
                if (launcher && launcher->isVisible()) {
                    launcher->hide();
                    launcherHidden = true;
                }
            }
            if (loader) {
                // The outer size follows the game window's; the frame is the window manager's.
                const QRect outer = loader->frameGeometry();
                if (outer.width() != game.width || outer.height() != game.height) {
                    // resize() sets the inner size, so the frame is subtracted. For an 800x600
                    // game and a loader whose frame adds 4 and 32, the inner size becomes 796x568.
                    loader->resize(std::max(1, game.width - (outer.width() - loader->width())),
                                   std::max(1, game.height - (outer.height() - loader->height())));
                }
                const QPoint corner = loader->frameGeometry().topLeft();
                const std::uint64_t now = TickCount();
                // The game follows the loader, not the reverse, so dragging the loader decides
                // where the game appears. Moves are at least 500 ms apart, which limits the
                // requests during a drag.
                if ((corner.x() != game.x || corner.y() != game.y) && now - lastMove > 500) {
                    x11.Move(gameWindow, corner.x(), corner.y());
                    lastMove = now;
                }
            }
        }
        // A negative timeout counts as 0. A game window that is still hidden is shown before
        // giving up, so the game does not stay running unseen.
        if (TickCount() - start > std::uint64_t(std::max(timeoutMs, 0))) {
            if (gameWindow != 0 && !x11.IsVisible(gameWindow)) x11.Show(gameWindow);
            return finish(kLoaderTimedOut);
        }
    };

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(33);
    QObject::connect(&ticker, &QTimer::timeout, &loop, step);
    ticker.start();
    // The first look happens at once: a game that is already up needs no loader.
    QTimer::singleShot(0, &loop, step);
    // step runs only from within exec(), so the exit() in finish always has a running loop to end.
    loop.exec();
    ticker.stop();
    ended.reset();

    if (loader) {
        // The loader stays for another 400 ms after the game's window appears. Events are
        // processed meanwhile so that it keeps repainting, and the player may close it, in which
        // case the delete below gets a null pointer.
        if (result == kLoaderGameShown) {
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 400) {
                QCoreApplication::processEvents();
                QThread::msleep(15);
            }
        }
        delete loader.data();
    }
    // The launcher returns only when the game has ended. After the other results it stays hidden
    // here.
    if (result == kLoaderGameEnded && launcherHidden && launcher) launcher->show();
    twplatform::ReleaseProcess(game);
    return result;
}

}  // namespace checkout
