// The main window's own duties: size, activity log, closing during a job, keys, timers.
#include "window/main_window.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "tests/support/temp_dir.h"
#include "window/window_pages.h"
#include "window/worker_events.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

using twlauncher::App;
using twlauncher::SetupState;

// A key press as the window receives it from the platform.
void Press(QWidget* w, int key, const QString& text = {}) {
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack and a test can check the result on the next line.
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &e);
}
// Letters only: the key code is counted from Key_A, so 'g' becomes 'G' - 'A' = 6 and gives Key_G,
// while the text passed along keeps its lower case. A digit or a space would give a wrong key
// code; send those with Press.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) Press(w, Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
}

class MainWindow : public twtest::WindowJobsTest {
  protected:
    void TearDown() override { twtest::ResetWindowWorld(); }
};

// The expected sizes follow from 1280 x 820 times 0.92 times the screen scale, cut to whole
// pixels: 1177.6 x 754.4 gives 1177 x 754. A smaller work area lowers the scale to the tighter of
// its two ratios. With 1280 x 600 and a frame 40 high, 560 / 820 = 0.683 beats the width's 1.0,
// and 1280 x 0.683 gives 874. An invalid QSize() sets no limit.
TEST(WindowSize, ScaleIsLimitedByTheWorkArea) {
    struct Case {
        float screenScale;
        QSize work, frame, expected;
    } cases[] = {
        {1.0f, QSize(1920, 1080), QSize(0, 0), QSize(1177, 754)},
        {2.0f, QSize(3840, 2160), QSize(0, 0), QSize(2355, 1508)},
        // A small work area shrinks the window, keeping 1280:820.
        {1.0f, QSize(1024, 700), QSize(0, 0), QSize(1024, 656)},
        {1.0f, QSize(1280, 600), QSize(0, 40), QSize(874, 560)},
        {1.0f, QSize(), QSize(), QSize(1177, 754)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeWindowSize(c.screenScale, c.work, c.frame), c.expected)
            << c.work.width() << "x" << c.work.height();
    }
}

TEST_F(MainWindow, ActivityLogKeepsFortyEntriesWithTimePrefix) {
    SetStatus("one");
    // The same text twice in a row makes one entry. Its 13 characters are 8 of time, 2 spaces and
    // the 3 of "one", so the text starts at index 10.
    SetStatus("one");
    ASSERT_EQ(App().activityLog.size(), 1u);
    const std::string& e = App().activityLog.front();
    ASSERT_EQ(e.size(), 13u);
    EXPECT_EQ(e[2], ':');
    EXPECT_EQ(e[5], ':');
    EXPECT_EQ(e.substr(8, 2), "  ");
    // With "one" this makes 46 entries for 40 places. The oldest six go, "one" and entries 0 to 4,
    // which leaves "entry 5" in front.
    for (int i = 0; i < 45; ++i) SetStatus("entry " + std::to_string(i));
    ASSERT_EQ(App().activityLog.size(), 40u);
    EXPECT_EQ(App().activityLog.front().substr(10), "entry 5");
    EXPECT_EQ(App().activityLog.back().substr(10), "entry 44");
}

TEST_F(MainWindow, CreatingTheWindowRunsTheStartUpCheck) {
    // With an explicit folder the window starts a check job as it is created;
    // FoundGameSkipsTheCheck covers the case without one.
    App().options.installDirExplicit = true;
    LauncherWindow* w = CreateLauncherWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("TamblewickLodestarLauncher"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tamblewick Lodestar"));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    EXPECT_TRUE(w->hasMouseTracking());
    EXPECT_NE(App().sink, nullptr);
    EXPECT_TRUE(Win().animationTimerOn);
    EXPECT_FALSE(w->RefreshTimerActive()) << "no hourly refresh with --no-update";
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::make_tuple(false, true, false));
    // The scale comes from the real window width after rounding. A window 1177 wide gives 0.91953,
    // which the tolerance tells apart from the unrounded 0.92.
    EXPECT_NEAR(UiScale(), w->width() / 1280.0, 1e-6);
    DestroyLauncherWindow();
    // The sink must go with the window, or a worker could still post to a destroyed object.
    EXPECT_EQ(App().sink, nullptr);
}

TEST_F(MainWindow, FoundGameSkipsTheCheck) {
    // The options and services have to be set before the window is created, because creation
    // already consults them. Allowing updates also turns on the refresh timer, so the content
    // refresh is replaced by a job that does nothing.
    App().options.noUpdate = false;
    App().options.installDirExplicit = false;
    Services().detectInstallation = [](const std::string&) { return true; };
    Services().getInstalledBuild = [](const std::string&) { return std::string("2.4.1"); };
    Services().startContentRefreshJob = [] {};
    LauncherWindow* w = CreateLauncherWindow();
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(w->RefreshTimerActive());
    // Finding a game does not make it ready: the state stays NotInstalled and the status text
    // alone carries the found build, leaving the update to Play.
    EXPECT_EQ(App().setupState, SetupState::NotInstalled);
    EXPECT_EQ(App().statusText,
              "Found your game (2.4.1) in this folder. Play updates it; Change... picks another "
              "folder.");
}

TEST_F(MainWindow, ClosingDuringAJobWaitsForItsFinish) {
    LauncherWindow* w = CreateLauncherWindow();
    QPointer<LauncherWindow> watch = w;
    // The thread stands in for a running job. It blocks until the promise is set, so close() is
    // certain to meet an unfinished job.
    std::promise<void> release;
    auto released = release.get_future().share();
    App().setupThread = std::thread([released] { released.wait(); });
    App().setupState = SetupState::Busy;
    w->close();
    // During a job close() just notes the wish to close and asks the job to cancel; the window has
    // to outlive it to receive the finish message.
    EXPECT_FALSE(watch.isNull());
    EXPECT_TRUE(App().closeAfterJob);
    EXPECT_TRUE(App().cancelRequested.load());
    EXPECT_EQ(App().statusText, "Closing setup safely...");
    // Release the thread before the finish is handled. Handling it leaves setupThread no longer
    // joinable, and a join on a thread that still waits would never return.
    release.set_value();
    std::unique_ptr<twlauncher::WorkerMessage> finish =
        std::make_unique<twlauncher::SetupFinished>();
    ASSERT_TRUE(twlauncher::PostToWindow(finish));
    // Two steps are needed: the first delivers the finish message, which closes the window, and
    // the second carries out the deferred delete, which Qt otherwise leaves to a running event
    // loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "the finish closed the window";
    EXPECT_FALSE(App().setupThread.joinable());
}

TEST_F(MainWindow, ClosingWithoutAJobDestroysAtOnce) {
    QPointer<LauncherWindow> w = CreateLauncherWindow();
    w->close();
    // The shared pointer to the window is cleared within close(), while the object itself lives on
    // until the deferred delete is sent.
    EXPECT_TRUE(Win().mainWindow.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(MainWindow, KeysReachThePage) {
    LauncherWindow* w = CreateLauncherWindow();
    // Drops the start-up check's entry so that the counts below cover just the key presses.
    jobs.clear();
    App().setupState = SetupState::Ready;
    Press(w, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(jobs.size(), 1u) << "Enter on Home plays";
    App().setupState = SetupState::Busy;
    Press(w, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(jobs.size(), 1u) << "not while a job runs";

    SetPage(PageId::Zenith);
    // QWidget normally uses Tab to move the focus, so the window has to take the key before that
    // happens.
    Press(w, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_TRUE(ZenithState.buyFocused) << "Tab is not taken by focus navigation";
    int presses = 0;
    // The hook captures a local counter by reference, so it must be taken out again before the
    // test ends.
    PageKeys().pressFocusedBuyButton = [&] {
        ++presses;
        return Action::None;
    };
    Press(w, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(presses, 1);
    PageKeys().pressFocusedBuyButton = nullptr;

    SetPage(PageId::Economy);
    Type(w, QStringLiteral("gem"));
    EXPECT_EQ(EconomyViewState.searchText, QStringLiteral("gem"));
    Press(w, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(EconomyViewState.searchText, QStringLiteral("ge"));
    // Escape undoes one thing at a time: the first press closes the drop-down and leaves "ge"
    // alone, the second clears the search.
    OpenDropdownKey = "slot";
    Press(w, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_TRUE(OpenDropdownKey.empty());
    EXPECT_EQ(EconomyViewState.searchText, QStringLiteral("ge"));
    Press(w, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_TRUE(EconomyViewState.searchText.isEmpty());
}

TEST_F(MainWindow, PaintsAndPresentsAFrame) {
    LauncherWindow* w = CreateLauncherWindow();
    QCoreApplication::processEvents();
    w->repaint();
    EXPECT_TRUE(FrameSurface().HasBitmap());
    EXPECT_EQ(FrameSurface().image.size(), w->size());
    EXPECT_FALSE(w->ScreenImage().isNull());
    EXPECT_EQ(HitLayerOf(Layer::TopBar).size(), 5u)
        << "three tabs, account, calendar (no logo here)";
    EXPECT_FALSE(LastViewKey.isEmpty());
    // A page switch cross-fades unless animations are off.
    SetPage(PageId::Zenith);
    // The page switch is seen when the next paint compares its view with the last one, so a fresh
    // paint has to happen before the fade can be checked.
    InvalidateWindow();
    QCoreApplication::processEvents();
    w->repaint();
    EXPECT_EQ(CrossFadeRunning, AnimationsEnabled());
}

}  // namespace
}  // namespace lodestar

namespace lodestar {
namespace {

TEST_F(MainWindow, TimerSlowsWhenIdleAndStopsWhenNothingIsLeft) {
    LauncherWindow* w = CreateLauncherWindow();
    QCoreApplication::processEvents();
    w->repaint();
    WindowState& s = Win();
    ASSERT_TRUE(s.animationTimerOn);
    App().setupState = twlauncher::SetupState::Ready;

    // Input ticks are set by hand so the test need not wait: a tick of now counts as active, one
    // 1000 ms old as idle.
    s.lastInputTick = TickCount();
    s.idlePrepaintDone = false;
    w->AnimationTick();
    EXPECT_EQ(s.timerPeriod, 16) << "the player is active";

    s.lastInputTick = TickCount() - 1000;
    s.idlePrepaintDone = false;
    w->AnimationTick();
    EXPECT_FALSE(s.idlePrepaintDone) << "no pre-paint before the event loop went idle";
    EXPECT_EQ(s.timerPeriod, 33) << "idle: the slower period";

    // Once the pre-paint has nothing left and nothing animates, the timer stops.
    w->OnAboutToBlock();
    // Each tick may pre-paint a page, so stopping takes several; the limit of five makes a timer
    // that never stops fail the test instead of hanging it.
    for (int i = 0; i < 5 && s.animationTimerOn; ++i) w->AnimationTick();
    EXPECT_TRUE(s.idlePrepaintDone);
    EXPECT_FALSE(s.animationTimerOn);
    EXPECT_FALSE(w->AnimationTimerActive());
    EnsureAnimationTimer();
    EXPECT_TRUE(w->AnimationTimerActive());
    EXPECT_EQ(s.timerPeriod, 16);

    // A running job on the Home page keeps it going and repaints the play panel.
    App().setupState = twlauncher::SetupState::Busy;
    // With the pre-paint marked as done, the running job is what keeps the timer alive here.
    s.idlePrepaintDone = true;
    for (int i = 0; i < 3; ++i) w->AnimationTick();
    EXPECT_TRUE(s.animationTimerOn);
}

}  // namespace
}  // namespace lodestar
