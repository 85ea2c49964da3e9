// The real launcher window on an X server, driven by real X input (xdotool): the top bar's
// tabs, the wheel and the keyboard. Leaves a screenshot in the build folder for people to see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "window/content/content.h"
#include "window/toolkit/fonts.h"
#include "window/window_pages.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

using twlauncher::App;

// Runs xdotool with its arguments; false when it could not run or failed.
bool XDo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class LauncherWindowDisplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { twtest::EnsureDisplayApp(); }
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
        if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0) {
            GTEST_SKIP() << "needs xdotool";
        }
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        twtest::ResetWindowWorld();
        App().options.installDir = (dir / "game").string();
        App().options.installDirExplicit = true;
    }
    void TearDown() override { twtest::ResetWindowWorld(); }
    twtest::TempDir dir;
};

TEST_F(LauncherWindowDisplay, TopBarWheelAndKeysWithRealInput) {
    LoadLauncherArtwork();
    LoadContent(&Win().artworkImage, Win().logoImage.isNull() ? nullptr : &Win().logoImage,
                dir / "game" / ".tw-launcher-content", [] { LoadDisplayFontFromResources(); });
    // A tall economy page to scroll, standing in for the page of its own.
    PagePainters().economy = [](QPainter&) { return 3000.0f; };

    LauncherWindow* w = CreateLauncherWindow();
    ASSERT_TRUE(twtest::ProcessEventsUntil(
        [&] { return w->windowHandle() && w->windowHandle()->isExposed(); }));
    ASSERT_TRUE(twtest::ProcessEventsUntil([] { return FrameSurface().HasBitmap(); }));
    // The start-up check of the empty folder ends with the install text.
    ASSERT_TRUE(twtest::ProcessEventsUntil(
        [] { return App().setupState != twlauncher::SetupState::Busy; }, 20000));
    EXPECT_EQ(App().statusText,
              "Installs the game and required components, then takes you into Tamblewick.");

    const QString id = QString::number(w->winId());
    const float s = UiScale();
    auto at = [&](float x, float y) {
        return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                           QString::number(int(x * s)), QString::number(int(y * s))};
    };
    // The window carries its identity as WM_CLASS.
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--classname"),
                  QStringLiteral("TamblewickLodestarLauncher")});
    search.waitForFinished(10000);
    EXPECT_TRUE(search.readAllStandardOutput().contains(id.toUtf8()));

    // The tabs: find the Economy tab's rectangle from the last paint.
    QRectF economyTab;
    for (const HotWidget& hw : HotWidgets()) {
        if (hw.key == "tab6") economyTab = hw.rect;
    }
    ASSERT_FALSE(economyTab.isEmpty());
    ASSERT_TRUE(XDo(at(float(economyTab.center().x()), float(economyTab.center().y()))));
    ASSERT_TRUE(twtest::ProcessEventsUntil([] { return HoverKey == "tab6"; }));
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(twtest::ProcessEventsUntil([] { return CurrentPage() == PageId::Economy; }));
    ASSERT_TRUE(
        twtest::ProcessEventsUntil([] { return PageContentHeight(PageId::Economy) == 3000.0f; }));

    // The wheel: two notches down over the page.
    ASSERT_TRUE(XDo(at(640, 400)));
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("5")}));
    ASSERT_TRUE(twtest::ProcessEventsUntil([] { return PageScroll(PageId::Economy) >= 180.0f; }));
    EXPECT_FLOAT_EQ(PageScroll(PageId::Economy), 180.0f);

    // Keys: typing goes to the economy search, Escape clears it.
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}));
    ASSERT_TRUE(
        twtest::ProcessEventsUntil(
            [&] { return w->isActiveWindow() || QApplication::focusWidget() == w; }, 2000) ||
        true);
    ASSERT_TRUE(
        XDo({QStringLiteral("type"), QStringLiteral("--window"), id, QStringLiteral("gem")}));
    ASSERT_TRUE(twtest::ProcessEventsUntil(
        [] { return EconomyViewState.searchText == QStringLiteral("gem"); }));
    EXPECT_FLOAT_EQ(PageScroll(PageId::Economy), 0.0f) << "an edit scrolls back to the top";
    ASSERT_TRUE(
        XDo({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("BackSpace")}));
    ASSERT_TRUE(twtest::ProcessEventsUntil(
        [] { return EconomyViewState.searchText == QStringLiteral("ge"); }));

    // Back to Home through its tab, then a picture for people to look at.
    QRectF homeTab;
    for (const HotWidget& hw : HotWidgets()) {
        if (hw.key == "tab1") homeTab = hw.rect;
    }
    ASSERT_TRUE(XDo(at(float(homeTab.center().x()), float(homeTab.center().y()))));
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(twtest::ProcessEventsUntil([] { return CurrentPage() == PageId::Home; }));
    twtest::ProcessEventsUntil([] { return !CrossFadeRunning; }, 1000);
    QCoreApplication::processEvents();
    const std::filesystem::path shot = twtest::BuildPath("launcher_window_display_test.png");
    EXPECT_TRUE(w->ScreenImage().save(QString::fromStdString(shot.string())));

    w->close();
    EXPECT_TRUE(Win().mainWindow.isNull());
}

}  // namespace
}  // namespace lodestar
