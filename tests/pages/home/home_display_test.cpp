// The Home page in real windows on an X server: the launcher program itself, driven by mouse
// against the loopback update server, installs and starts the (fake) game from the Play button;
// and the page's screenshots for people to look at: build/screenshots/home.png (the launcher at
// rest, a game installed), home-first-run.png (no game yet) and home-busy.png (a job running).
#include <gtest/gtest.h>

#include <QImage>
#include <thread>

#include "platform/process.h"
#include "tests/pages/page_test_support.h"
#include "tests/support/launcher_under_x.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_for.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twtest::HaveTool;
using twtest::WaitFor;
using twtest::XDo;

// The window's picture as the X server shows it.
QImage Capture(const std::string& window, const fs::path& file) {
    twtest::RunProcess({"/usr/bin/env", "import", "-window", window, file.string()});
    return QImage(QString::fromStdString(file.string()));
}

// How much of the big Play button's face shows: the share of bright green pixels in its
// rectangle (359, 457.868, 307, 62 logical units), which the busy row leaves dark.
double PlayButtonGreen(const QImage& shot) {
    if (shot.isNull()) return 0;
    const double s = shot.width() / 1280.0;
    int green = 0, all = 0;
    for (int y = int(470 * s); y < int(510 * s); y += 2) {
        for (int x = int(380 * s); x < int(640 * s); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            ++all;
            if (c.green() > 140 && c.green() > c.blue() + 40 && c.green() > c.red()) ++green;
        }
    }
    return all ? double(green) / all : 0;
}

TEST(HomeLauncher, PlayFromTheHomePageInstallsAndStartsTheGame) {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    if (!HaveTool("xdotool") || !HaveTool("import")) GTEST_SKIP() << "needs xdotool and import";

    twtest::TempDir dir;
    const fs::path game = dir / "Tamblewick Lodestar";
    const fs::path record = dir / "game-record.jsonl";
    twtest::PublishFakeGame(dir / "www" / "play" / "desktop");
    twtest::TestServer server(dir / "www");

    int error = 0;
    auto first = twtest::StartLauncher(
        {"--install-dir", game.string(), "--update-url", server.Url() + "play/desktop/"},
        dir.path(), record, error);
    ASSERT_TRUE(first) << error;
    const twtest::EndOnExit endFirst(*first);

    const std::string window = twtest::FindLauncherWindow();
    ASSERT_FALSE(window.empty()) << "the launcher window did not appear\n"
                                 << twtest::LauncherLog(dir.path());
    const fs::path shots = twtest::BuildPath("screenshots");
    fs::create_directories(shots);

    // At rest, with no game yet, the big Play button shows.
    QImage shot;
    EXPECT_TRUE(
        WaitFor([&] { return PlayButtonGreen(shot = Capture(window, dir / "a.png")) > 0.3; }, 20s))
        << "the Play button never showed";
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((shots / "home-first-run.png").string()));

    // The player's job asks for the channel first: hold it, so the busy panel can be seen.
    server.SetFaults(R"({"/play/desktop/channel.json": [{"delay": 4}]})");
    const double scale = shot.width() / 1280.0;
    XDo({"mousemove", "--window", window, std::to_string(int(500 * scale)),
         std::to_string(int(488 * scale)), "click", "1"});
    EXPECT_TRUE(
        WaitFor([&] { return PlayButtonGreen(shot = Capture(window, dir / "b.png")) < 0.02; }, 10s))
        << "the play panel did not go busy";
    shot.save(QString::fromStdString((shots / "home-busy.png").string()));
    EXPECT_TRUE(
        WaitFor([&] { return server.CountRequests("/play/desktop/channel.json") > 0; }, 10s))
        << "Play asked the update server for nothing";

    // The launcher installs the game, replaces itself with the installed copy, which starts it.
    twtest::ExpectHandOverAndGameRun(*first, game, record);
    EXPECT_NE(twtest::ReadFile(record).find("TamblewickLodestarDX9.exe"), std::string::npos);
}

// The page at rest in the launcher window with a game installed: home.png.
class HomeScreenshot : public twtest::PageDisplayTest {};

TEST_F(HomeScreenshot, AtRestWithAGameInstalled) {
    twlauncher::AppState& app = twlauncher::App();
    // The window's start-up check ends first; it would set the state of its own.
    twtest::ProcessEventsUntil([&] { return app.setupState != twlauncher::SetupState::Busy; });
    twtest::ProcessEventsUntil([] { return false; }, 300);
    app.setupState = twlauncher::SetupState::Ready;
    app.installed = true;
    app.installedKnown = true;
    app.installedVersion = "2026.12.25";
    app.statusText = "Your game is up to date.";
    app.folderBytes = 3ull * 1024 * 1024 * 1024 + 400ull * 1024 * 1024;
    app.stonemarkInstalled = true;
    app.stonemarkChoice = false;
    app.mosslingChoice = true;
    app.stonemarkSize = 734003200;
    app.mosslingSize = 96468992;
    app.launcherUpdated = true;
    lodestar::InvalidateWindow();  // the state changed behind the window's back
    ShowPage(lodestar::PageId::Home);
    twtest::ProcessEventsUntil([] { return false; }, 400);
    Settle();
    SaveScreenshot("home");
    EXPECT_EQ(lodestar::PageContentHeight(lodestar::PageId::Home), 820);
}

}  // namespace
