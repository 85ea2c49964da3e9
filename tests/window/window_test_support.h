// Shared set-up of the window tests: one offscreen application per test program and a clean
// window state before every test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "core/app_state.h"
#include "tests/support/temp_dir.h"
#include "window/action_dispatcher.h"
#include "window/animation.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/launcher_services.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/web_host.h"

namespace twtest {

inline QApplication& EnsureApp() {
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "window_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QApplication::instance());
}

// Processes events until cond holds or ms milliseconds passed; the last answer of cond.
template <typename Cond>
bool ProcessEventsUntil(Cond cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return cond();
}

// The application of a display test: the real X platform of DISPLAY, prepared as the launcher
// prepares it. Does nothing without a display or when the program already has an application.
inline void EnsureDisplayApp() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QApplication::instance()) return;
    qunsetenv("QT_QPA_PLATFORM");
    lodestar::PrepareQtEnvironment();
    static int argc = 1;
    static char name[] = "TamblewickLauncher";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

// Everything the window keeps between paints back to its start.
inline void ResetWindowWorld() {
    using namespace lodestar;
    DestroyLauncherWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetPageState();
    ResetPageFrame();
    ResetDropdownState();
    ResetAnimationState();
    ResetServices();
    ResetDialogs();
    checkout::ResetWebHost();
    ClearHitLayers();
    ClearHotWidgets();
    HoverKey.clear();
    HoverPressed = false;
    HoverProgress.clear();
    PagePainters() = {};
    OverlayPainters() = {};
    ReleasePaintingHost();
    twlauncher::AppState& app = twlauncher::App();
    if (app.setupThread.joinable()) app.setupThread.join();
    app.setupState = twlauncher::SetupState::NotInstalled;
    app.statusText = "Installs the game and required components, then takes you into Tamblewick.";
    app.activityLog.clear();
    app.signedInUser.clear();
    app.cancelRequested.store(false);
    app.checkOnly = false;
    app.closeAfterJob = false;
    app.exitCode = 0;
    app.progress = 0;
    app.installed = false;
    app.installedKnown = false;
    app.restartAtExit = false;
    app.restartWithoutPlay = false;
    app.createShortcut = true;
    app.stonemarkChoice = false;
    app.mosslingChoice = false;
    app.renderer.store(twlauncher::RendererChoice::Automatic);
    app.options.install = false;
    app.options.play = false;
    app.options.noUpdate = true;
}

// A clean window with an install folder of its own that records, instead of starting, every
// setup job the window asks for.
class WindowJobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        ResetWindowWorld();
        twlauncher::App().options.installDir = dir.path().string();
        lodestar::Services().startSetupJob = [this](bool repair, bool checkOnly, bool reinstall) {
            jobs.emplace_back(repair, checkOnly, reinstall);
        };
    }
    TempDir dir;
    std::vector<std::tuple<bool, bool, bool>> jobs;  // repair, checkOnly, reinstall
};

// A clean window with animations on whatever the machine says, as a player's window has them.
class AnimatedWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        ResetWindowWorld();
        setenv("TW_ANIMATIONS", "1", 1);
        lodestar::ResetAnimationsEnabledCache();
    }
    void TearDown() override {
        unsetenv("TW_ANIMATIONS");
        lodestar::ResetAnimationsEnabledCache();
    }
};

}  // namespace twtest
