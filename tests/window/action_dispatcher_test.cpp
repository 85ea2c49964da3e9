// What each player action does: jobs, questions, links, web windows, renderer and add-ons.
#include "window/action_dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "platform/shell_open.h"
#include "tests/support/temp_dir.h"
#include "tw_build_settings.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

using twlauncher::App;
using twlauncher::SetupState;

// Sends player actions through HandleAction and checks what they leave behind: the shared App()
// state, the status text, the jobs asked for and the addresses opened. The fixture puts recorders
// in place of the shell and the web window opener, so a test reads the would-be effects from
// vectors and chooses whether a web window opens. Dialog answers, services and the main window are
// set by the tests that need them. State builds up within a test, so later expectations often
// depend on the earlier actions.
class Dispatcher : public twtest::WindowJobsTest {
  protected:
    void SetUp() override {
        WindowJobsTest::SetUp();
        // The handler captures this fixture, so TearDown replaces it with an empty one before the
        // fixture goes away.
        twplatform::SetShellOpenHandler([this](const std::string& t) {
            opened.push_back(t);
            return true;
        });
        checkout::WebHost().openWebWindow = [this](QWidget*, const QString& address,
                                                   std::function<void(checkout::Outcome)> cb,
                                                   const checkout::WebOptions& o) {
            webWindows.push_back(address);
            lastSignInFlag = o.signIn;
            // The callback is kept, not called, so a test can deliver the outcome later, after it
            // has changed the sign-in state.
            lastOutcome = std::move(cb);
            return webWindowOpens;
        };
    }
    void TearDown() override { twplatform::SetShellOpenHandler({}); }

    std::vector<std::string> opened;
    std::vector<QString> webWindows;
    // False plays a web window that could not open, which sends the dispatcher to the browser; a
    // test sets it to true to stay with the web window.
    bool webWindowOpens = false;
    bool lastSignInFlag = false;
    std::function<void(checkout::Outcome)> lastOutcome;
};

TEST_F(Dispatcher, JobsStartOnlyWhenNoneRuns) {
    SetPage(PageId::Economy);
    HandleAction(Action::Play);
    EXPECT_EQ(CurrentPage(), PageId::Home);
    HandleAction(Action::Repair);
    // Both jobs are recorded because recording one does not make the state Busy; the test sets
    // Busy itself for the second half.
    ASSERT_EQ(jobs.size(), 2u);
    // The flags tell the jobs apart: the first is set for a repair and a reinstall, the second for
    // the check after a folder change, the third for a reinstall alone. Play sets none.
    EXPECT_EQ(jobs[0], std::make_tuple(false, false, false));
    EXPECT_EQ(jobs[1], std::make_tuple(true, false, false));

    App().setupState = SetupState::Busy;
    // Moves off Home again, or the next check would pass even if Play left the page alone.
    SetPage(PageId::Zenith);
    HandleAction(Action::Play);
    EXPECT_EQ(CurrentPage(), PageId::Home) << "Play while busy still shows Home";
    HandleAction(Action::Repair);
    HandleAction(Action::Reinstall);
    HandleAction(Action::ChangeFolder);
    EXPECT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(App().activityLog.empty()) << "the actions repaint through the log";
}

TEST_F(Dispatcher, ReinstallAsksFirst) {
    std::vector<QString> asked;
    bool answer = false;
    // The answer is captured by reference, so changing the variable changes the reply of the same
    // dialog on the next call.
    Dialogs().askReinstall = [&](const QString& text) {
        asked.push_back(text);
        return answer;
    };
    HandleAction(Action::Reinstall);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Reinstall Tamblewick Lodestar?\n\n")));
    EXPECT_TRUE(jobs.empty()) << "No starts nothing";
    answer = true;
    HandleAction(Action::Reinstall);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::make_tuple(true, false, true));
}

// No job runs here, yet the flag is raised and both the status text and the log get the message.
TEST_F(Dispatcher, CancelAlwaysShowsItsText) {
    HandleAction(Action::Cancel);
    EXPECT_TRUE(App().cancelRequested.load());
    EXPECT_EQ(App().statusText, "Finishing the current file and cancelling safely...");
    ASSERT_FALSE(App().activityLog.empty());
    // Skips the ten characters that stand before the message in a log line; substr throws if the
    // line is shorter than that.
    EXPECT_EQ(App().activityLog.back().substr(10), App().statusText);
}

TEST_F(Dispatcher, CycleRendererResetsTheFallbackFiles) {
    using twlauncher::RendererChoice;
    // The order of the cycle from the starting choice; the third step comes round to Automatic,
    // which the file check after the loop relies on.
    const RendererChoice expected[] = {RendererChoice::DirectX12, RendererChoice::DirectX9,
                                       RendererChoice::Automatic};
    for (RendererChoice r : expected) {
        // Both files are written anew on each pass, since the previous action removed them and the
        // checks would otherwise prove nothing.
        twtest::WriteFile(dir / ".tw-launcher-fallback", "dx12 device removed");
        twtest::WriteFile(dir / ".tw-launcher-crashes", "2");
        HandleAction(Action::CycleRenderer);
        EXPECT_EQ(App().renderer.load(), r);
        EXPECT_FALSE(std::filesystem::exists(dir / ".tw-launcher-fallback"));
        EXPECT_FALSE(std::filesystem::exists(dir / ".tw-launcher-crashes"));
    }
    // Compares the first four characters only, so whatever follows them in the file does not
    // matter.
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-launcher-renderer").substr(0, 4), "auto");
}

TEST_F(Dispatcher, AddonTogglesSayWhatPlayWillDo) {
    // Neither add-on is installed in this folder.
    Services().isStonemarkInstalled = [](const std::string&) { return false; };
    Services().isMosslingInstalled = [](const std::string&) { return false; };
    App().setupState = SetupState::NotInstalled;
    const std::string before = App().statusText;
    HandleAction(Action::ToggleStonemark);
    EXPECT_TRUE(App().stonemarkChoice);
    EXPECT_EQ(App().statusText, before) << "no text while nothing is installed";

    App().setupState = SetupState::Ready;
    // Text appears when the choice differs from what is installed: on against not installed gives
    // the download message, and the next toggle, off again, matches and leaves the old text
    // standing.
    HandleAction(Action::ToggleMossling);
    EXPECT_EQ(App().statusText, "Mossling will be downloaded when you press Play.");
    HandleAction(Action::ToggleMossling);
    EXPECT_EQ(App().statusText, "Mossling will be downloaded when you press Play.")
        << "back to the installed state leaves the text";
    // Stonemark was switched on at the start of the test, so this turns it off and the next toggle
    // turns it on, now with a message because the state is Ready.
    HandleAction(Action::ToggleStonemark);
    EXPECT_FALSE(App().stonemarkChoice);
    HandleAction(Action::ToggleStonemark);
    EXPECT_EQ(App().statusText, "Stonemark will be downloaded when you press Play.");

    App().setupState = SetupState::Busy;
    HandleAction(Action::ToggleStonemark);
    EXPECT_TRUE(App().stonemarkChoice) << "no change while a job runs";
    HandleAction(Action::ToggleShortcut);
    EXPECT_FALSE(App().createShortcut);
}

TEST_F(Dispatcher, LinksOpenInTheBrowser) {
    // The link has to be built first: OpenLink carries no address of its own and opens the one
    // held from here.
    BuildSiteLink(QStringLiteral("/wiki/"));
    HandleAction(Action::OpenLink);
    HandleAction(Action::OpenGameFolder);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::string("https://") + twbuild::kSiteHost + "/wiki/");
    EXPECT_EQ(opened[1], twplatform::FolderUrl(dir.path().string()));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(opened[1].rfind("file:///", 0), 0u);
}

TEST_F(Dispatcher, SignInFallsBackToTheBrowser) {
    HandleAction(Action::SignIn);
    ASSERT_EQ(webWindows.size(), 1u);
    EXPECT_TRUE(lastSignInFlag);
    const QString address = SignInAddress();
    EXPECT_EQ(webWindows[0], address);
    EXPECT_TRUE(address.startsWith(QStringLiteral("https://") + twbuild::kSiteHost +
                                   QStringLiteral("/login/?_xfRedirect=https%3A%2F%2F")));
    // Decoded, the ending is /zenith/?launcher=1; its own ? and = are escaped so that they stay
    // inside the redirect value.
    EXPECT_TRUE(address.endsWith(QStringLiteral("%2Fzenith%2F%3Flauncher%3D1")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QString::fromStdString(opened[0]), address);

    webWindowOpens = true;
    HandleAction(Action::SignIn);
    EXPECT_EQ(opened.size(), 1u) << "an open web window needs no browser";
}

TEST_F(Dispatcher, CheckoutItemSignsInFirstAndReopensTheItem) {
    const std::string item = std::string("https://") + twbuild::kSiteHost + "/zenith/shop/item/7";
    // Stores the address that CheckoutItem will use and returns the action to send; without it
    // there is no item to open.
    ASSERT_EQ(SetPendingLink(item, Action::CheckoutItem), Action::CheckoutItem);
    HandleAction(Action::CheckoutItem);
    ASSERT_EQ(webWindows.size(), 1u);
    EXPECT_EQ(webWindows[0], SignInAddress());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], item) << "the browser shows the item, not the sign-in page";

    // Signed in meanwhile: the held address opens by itself, whatever the outcome.
    webWindowOpens = true;
    Win().mainWindow = new LauncherWindow(QSize(1280, 820));
    // From here the player counts as signed in, so the outcome callback stores the name and opens
    // the held item, even though the outcome is only Closed.
    checkout::WebHost().getSignedInName = [](const QString&) { return QStringLiteral("jo"); };
    lastOutcome(checkout::Outcome::Closed);
    ASSERT_EQ(webWindows.size(), 2u);
    EXPECT_EQ(webWindows[1], QString::fromStdString(item));
    EXPECT_EQ(App().signedInUser, "jo");
    delete Win().mainWindow.data();
}

TEST_F(Dispatcher, CheckoutOutcomesOpenTheStatusPanel) {
    std::vector<CheckoutPanelState> shown;
    CheckoutSinks().showZenith = [&](CheckoutPanelState s) { shown.push_back(s); };
    CheckoutOutcomeToState(checkout::Outcome::Confirmed);
    EXPECT_TRUE(shown.empty()) << "no window: nothing changes";
    Win().mainWindow = new LauncherWindow(QSize(1280, 820));
    CheckoutOutcomeToState(checkout::Outcome::Confirming);
    CheckoutOutcomeToState(checkout::Outcome::Confirmed);
    CheckoutOutcomeToState(checkout::Outcome::Pending);
    CheckoutOutcomeToState(checkout::Outcome::Closed);
    // Four outcomes give three panels: Confirmed shows as Complete, and Closed shows nothing.
    EXPECT_EQ(shown, (std::vector<CheckoutPanelState>{CheckoutPanelState::Confirming,
                                                      CheckoutPanelState::Complete,
                                                      CheckoutPanelState::Pending}));
    delete Win().mainWindow.data();
}

TEST_F(Dispatcher, ChosenFolderBecomesTheInstallFolder) {
    const std::filesystem::path empty = dir / "empty";
    const std::filesystem::path existing = dir / "existing";
    std::filesystem::create_directories(empty);
    twtest::WriteFile(existing / "Play Tamblewick.exe", "x");
    // An empty optional stands for a cancelled pick.
    std::optional<std::string> answer = empty.string();
    Dialogs().pickFolder = [&](const QString& title) {
        EXPECT_EQ(title, QStringLiteral("Choose a folder for Tamblewick Lodestar"));
        return answer;
    };
    HandleAction(Action::ChangeFolder);
    // A folder without the game gets a TamblewickLodestar subfolder, while one that already holds
    // Play Tamblewick.exe is taken as it is, as the second pick shows.
    EXPECT_EQ(App().options.installDir, (empty / "TamblewickLodestar").string());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::make_tuple(false, true, false)) << "a check of the new folder";

    answer = existing.string();
    HandleAction(Action::ChangeFolder);
    EXPECT_EQ(App().options.installDir, existing.string());

    answer.reset();
    HandleAction(Action::ChangeFolder);
    EXPECT_EQ(App().options.installDir, existing.string()) << "a cancelled pick changes nothing";
    // One check for each of the two accepted folders, none for the cancelled pick.
    EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(Dispatcher, UnknownActionsOnlyRepaint) {
    // 99 stands for a value the dispatcher does not handle: it adds one log entry and nothing
    // else, whereas None adds not even that.
    HandleAction(static_cast<Action>(99));
    EXPECT_EQ(App().activityLog.size(), 1u);
    HandleAction(Action::None);
    EXPECT_EQ(App().activityLog.size(), 1u);
    EXPECT_TRUE(jobs.empty() && opened.empty());
}

}  // namespace
}  // namespace lodestar
