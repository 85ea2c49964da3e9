// The game loader window against the fake game's real X11 windows.
#include "web/game_loader.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <signal.h>
#include <chrono>

#include "platform/process.h"
#include "platform/x11_windows.h"
#include "tests/support/temp_dir.h"
#include "web_test_support.h"

namespace {

using namespace std::chrono_literals;

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new twtest::WidgetsEnvironment);

// Gives each test a visible launcher widget, a fake game process and a view of the X11 windows.
// RunGameLoaderWindow blocks until it has a result but keeps Qt's events running, so tests that
// must look at or act on the loader meanwhile do it from a QTimer started before the call.
class GameLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
        launcher_ = std::make_unique<QWidget>();
        launcher_->setWindowTitle(QStringLiteral("launcher"));
        launcher_->resize(400, 300);
        launcher_->show();
        Pump(200);
    }
    // Plans with run=forever never end by themselves, so the game is killed and reaped here. A pid
    // of 0 or below means there is nothing to end.
    void TearDown() override {
        if (game_.pid > 0) {
            ::kill(game_.pid, SIGKILL);
            twplatform::WaitForProcessExit(game_, 5000ms);
        }
    }
    static void Pump(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The plan is added to a snapshot of the test's own environment, so the game also inherits
    // DISPLAY and opens its windows where x11_ looks for them.
    void StartGame(const std::string& plan) {
        twplatform::SpawnRequest r;
        r.argv = {twtest::BuildPath("bin/tw-fake-game").string()};
        auto env = twplatform::EnvironmentView::Instance().Snapshot();
        env.push_back("TW_FAKE_GAME=" + plan);
        r.env = env;
        int error = 0;
        auto p = twplatform::SpawnProcess(r, error);
        ASSERT_TRUE(p) << error;
        game_ = *p;
    }
    // The game's window of class "Gamebryo Application".
    std::uint32_t GameWindow() {
        for (const auto& w : x11_.WindowsOfProcess(std::uint32_t(game_.pid))) {
            if (w.windowClass == "Gamebryo Application") return w.id;
        }
        // 0 is never a valid X11 window id, so it can stand for no window yet.
        return 0;
    }
    // Every top-level loader window now on screen.
    static QWidget* Loader() {
        // The loader is created inside RunGameLoaderWindow, so it can only be found by its title;
        // the first visible match is returned.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle() == QLatin1String("Tamblewick Lodestar")) return w;
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> launcher_;
    twplatform::SpawnedProcess game_;
    twplatform::X11Windows x11_;
};

TEST_F(GameLoader, SizedToTheGameWindowAndGoneWhenItShows) {
    StartGame("window=2500;size=720x405;run=forever");
    QSize seen;
    bool launcherHiddenMeanwhile = false;
    QTimer probe;
    probe.setInterval(100);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QWidget* l = Loader()) {
            // seen is empty only at the first sighting, so the screenshot is taken once.
            if (seen.isEmpty() && l->isVisible()) {
                Pump(300);  // a few frames of the pulse
                twtest::SaveScreenshot(l, "game-loader");
            }
            // Each tick overwrites the size, so the check below sees the last one sampled before
            // the loader went away.
            seen = l->frameGeometry().size();
            launcherHiddenMeanwhile = launcherHiddenMeanwhile || !launcher_->isVisible();
        }
    });
    probe.start();
    const int result = checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 20000);
    probe.stop();
    EXPECT_EQ(result, checkout::kLoaderGameShown);
    EXPECT_EQ(seen, QSize(720, 405));
    EXPECT_TRUE(launcherHiddenMeanwhile);
    EXPECT_EQ(Loader(), nullptr);
    // The core closes the launcher after a game came up; the loader does not show it again.
    EXPECT_FALSE(launcher_->isVisible());
}

// The game ends at 1500, long before its window is due at 60000, so the loader has nothing to wait
// for and must give the launcher back.
TEST_F(GameLoader, GameThatEndsFirstBringsTheLauncherBack) {
    StartGame("window=60000;run=1500");
    const int result = checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 20000);
    EXPECT_EQ(result, checkout::kLoaderGameEnded);
    EXPECT_TRUE(launcher_->isVisible());
    EXPECT_EQ(Loader(), nullptr);
    // The game was not reaped: its parent still reads the exit code.
    auto code = twplatform::WaitForProcessExit(game_, 5000ms);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    // The process has been reaped and its pid may be reused, so TearDown must not signal it.
    game_.pid = -1;
}

// The main window is due at 60000, beyond the limit of 20000, so a shown result can only come from
// the dialog.
TEST_F(GameLoader, DialogOfTheGameCountsAsItsWindow) {
    StartGame("window=60000;dialog=1000;run=forever");
    const int result = checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 20000);
    EXPECT_EQ(result, checkout::kLoaderGameShown);
}

TEST_F(GameLoader, VisibleGameNeedsNoLoader) {
    StartGame("window=now;run=forever");
    // Lets the game's window come up first; the launcher then stays visible because no loader
    // takes its place.
    Pump(500);
    const int result = checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 20000);
    EXPECT_EQ(result, checkout::kLoaderGameShown);
    EXPECT_TRUE(launcher_->isVisible());
}

// The limit of 1500 passes long before the window would show itself at 60000, so a visible window
// afterwards was shown by the loader's timeout.
TEST_F(GameLoader, TimeLimitShowsTheHiddenGameWindow) {
    StartGame("window=60000;run=forever");
    const int result = checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 1500);
    EXPECT_EQ(result, checkout::kLoaderTimedOut);
    Pump(300);
    const std::uint32_t w = GameWindow();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(x11_.IsVisible(w));
}

TEST_F(GameLoader, PlayerClosingTheLoader) {
    StartGame("window=60000;run=forever");
    QTimer closer;
    closer.setInterval(200);
    // Closes the loader at the first tick that finds it, as the player would; the launcher stays
    // hidden afterwards.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* l = Loader()) l->close();
    });
    closer.start();
    const int result = checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 20000);
    closer.stop();
    EXPECT_EQ(result, checkout::kLoaderClosedByPlayer);
    EXPECT_FALSE(launcher_->isVisible());
}

TEST_F(GameLoader, DraggingTheLoaderMovesTheHiddenGameWindow) {
    StartGame("window=60000;size=500x300;run=forever");
    bool moved = false;
    twplatform::WindowRect after{};
    QTimer mover;
    mover.setInterval(100);
    int ticks = 0;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        QWidget* l = Loader();
        if (!l) return;
        ++ticks;
        if (!moved) {
            l->move(40, 50);
            moved = true;
        } else if (ticks > 12) {
            // Read before the close, while the loader still runs. after starts zeroed, so a
            // position that was never read fails the checks for 40 and 50.
            x11_.OuterRect(GameWindow(), after);
            l->close();
        }
    });
    mover.start();
    checkout::RunGameLoaderWindow(launcher_.get(), std::uint32_t(game_.pid), 20000);
    mover.stop();
    EXPECT_EQ(after.x, 40);
    EXPECT_EQ(after.y, 50);
}

}  // namespace
