// Fake-game runs followed by a real watcher (the built launcher as the game's parent): the
// fallback, the dialog as the test hook answers it, the reports at a loopback receiver, and
// the leftover check at window start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "crash/renderer_fallback.h"
#include "crash/session_file.h"
#include "crash/watch_mode.h"
#include "platform/process.h"
#include "tests/support/installed_game.h"
#include "tests/support/no_proxy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_for.h"
#include "tests/support/watched_game.h"

namespace {
namespace fs = std::filesystem;

const bool kNoProxy = twtest::UnsetProxyVariables();

const char* kDx12 = "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe";
const char* kDx9 = "TamblewickDemo\\Bin\\x64\\TamblewickLodestarDX9.exe";

// Each test gets its own installed game in dir_, a report server and a set of watcher variables.
// Run plays one game run to its end; File, Dialogs and Reports then read what the watcher left
// behind.
class WatchModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        twtest::InstallGameByHand(dir_.path());
        server_.SetFaults(R"({"/api/crash-report": {"body": "{\"id\":\"r-7\"}"}})");
        Watcher("TW_CRASH_REPORT_URL", server_.Url() + "api/crash-report");
        Watcher("TW_CRASH_DIALOG_LOG", (work_ / "dialog.log").string());
        // The default answer; a later Watcher call with the same name replaces it for the runs
        // that follow.
        Watcher("TW_CRASH_DIALOG_ANSWER", "button=dontsend");
        // An NVIDIA adapter with a recent driver and room on the drive: advice from the run.
        Watcher("TW_FAKE_GRAPHICS", "gpu=10DE:2684,driver=550.54@2-28-2024,free=100000000000");
        Watcher("TW_ERROR_BOX", "stderr");
        twplatform::EnvironmentView::Instance().Unset("DISPLAY");
    }
    // The environment view is shared by the whole process, so entries left in it would reach the
    // next test.
    void TearDown() override {
        for (const auto& name : set_) twplatform::EnvironmentView::Instance().Unset(name);
    }
    // An environment entry of the watcher (it gets the test's environment view).
    void Watcher(const std::string& name, const std::string& value) {
        twplatform::EnvironmentView::Instance().Set(name, value);
        set_.push_back(name);
    }
    // Plays one game run and returns after the watcher has ended, so files, dialogs and reports
    // can be checked at once. The plan is appended to a common beginning that keeps the window
    // away. The checks use EXPECT because ASSERT cannot stand in a function that returns a value.
    twtest::WatchedRun Run(const std::string& plan, bool dx9 = false,
                           const std::vector<std::string>& env = {}) {
        auto run =
            twtest::RunWatchedFakeGame(dir_.path(), twtest::OnDisk(dir_.path(), dx9 ? kDx9 : kDx12),
                                       "window=never;run=50;" + plan, dx9, env);
        EXPECT_TRUE(run.watcherEnded) << plan;
        EXPECT_EQ(run.watcherStatus, 0) << plan;
        const auto session = twlauncher::ReadSessionFile(dir_.path());
        EXPECT_EQ(session.pid, static_cast<std::uint32_t>(run.pid));
        EXPECT_FALSE(session.running) << "the run is marked done";
        return run;
    }
    // A missing file gives "(none)", which keeps it apart from an empty one and lets a single
    // comparison cover both.
    std::string File(const char* name) {
        const fs::path p = dir_ / name;
        return fs::exists(p) ? twtest::ReadFile(p) : "(none)";
    }
    // The dialogs shown so far, as the test hook recorded them.
    std::vector<std::string> Dialogs() {
        std::vector<std::string> out;
        if (!fs::exists(work_ / "dialog.log")) return out;
        const std::string log = twtest::ReadFile(work_ / "dialog.log");
        // A record opens with "=== " at a line start and runs up to the next such line. If the
        // first record is 10 bytes long, its closing newline is found at 9, so substr takes 10
        // bytes from 0 and the next record starts at 10.
        for (size_t at = log.find("=== "); at != std::string::npos;) {
            const size_t next = log.find("\n=== ", at + 1);
            out.push_back(log.substr(at, next == std::string::npos ? next : next + 1 - at));
            // npos is carried over unchanged: npos + 1 wraps to 0, and the loop would start again
            // from the top.
            at = next == std::string::npos ? next : next + 1;
        }
        return out;
    }
    std::vector<twtest::LoggedRequest> Reports() {
        return server_.RequestsFor("/api/crash-report");
    }

    // root_ has to stay declared before server_, which is built from its path; members are
    // initialised in declaration order.
    twtest::TempDir dir_, work_, root_;
    twtest::TestServer server_{root_.path()};
    std::vector<std::string> set_;
};

TEST_F(WatchModeTest, TwoEarlyDirectX12CrashesSwitchToDirectX9) {
    auto run = Run("exit=3;session=pad:100");
    EXPECT_EQ(run.relayed, 3u);
    // The first early crash only counts and advises; the renderer choice is still untouched.
    EXPECT_EQ(File(".tw-launcher-crashes"), "1\n");
    EXPECT_EQ(File(".tw-launcher-renderer"), "(none)");
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(
        Dialogs()[0],
        "=== ask\nSend a crash report to help us fix it?\n\nWhat may help:\n"
        "\xE2\x80\xA2 If it keeps happening, switch Renderer to DirectX 9 in the launcher.\n\n"
        "<a href=\"dx9\">Use DirectX 9</a>   <a href=\"https://www.nvidia.com/Download/"
        "index.aspx\">Get the latest graphics driver</a>   <a href=\"files\">View "
        "files\xE2\x80\xA6</a>\n");

    run = Run("exit=3;session=pad:100");
    EXPECT_EQ(File(".tw-launcher-crashes"), "2\n");
    // The second crash reaches the limit of two: the renderer for the next Play is written, and
    // the reason for the switch goes into a file of its own.
    EXPECT_EQ(File(".tw-launcher-renderer"), "dx9\n");
    EXPECT_EQ(File(".tw-launcher-fallback"), "startup\n");
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_NE(Dialogs()[1].find("\xE2\x80\xA2 DirectX 12 closed during startup twice, so your "
                                "next Play uses DirectX 9."),
              std::string::npos)
        << Dialogs()[1];
    EXPECT_EQ(twlauncher::RendererFallbackNotice(dir_.path()),
              "DirectX 12 closed during startup twice, so Tamblewick now uses DirectX 9. Switch "
              "back under Renderer.");
    EXPECT_TRUE(Reports().empty()) << "\"Don't send\" sends nothing";

    // A clean DirectX 9 run afterwards leaves the count alone and asks nothing.
    Run("exit=0", true);
    // A clean DirectX 12 run would write 0 here, but a DirectX 9 run says nothing about DirectX
    // 12.
    EXPECT_EQ(File(".tw-launcher-crashes"), "2\n");
    EXPECT_EQ(Dialogs().size(), 2u);
}

// One lost device takes the count straight to 2, the value that two early crashes reach, although
// this run got into the world.
TEST_F(WatchModeTest, ALostDeviceSwitchesAtOnce) {
    const auto run = Run("exit=0x54570012;session=world,devicelost");
    // A POSIX wait status has 8 bits for an exit code, so 0x54570012 would shrink to 0x12; the
    // watcher has to deliver all 32 bits.
    EXPECT_EQ(run.relayed, 0x54570012u) << "the stand-in exit status arrives as the game's code";
    EXPECT_EQ(File(".tw-launcher-crashes"), "2\n");
    EXPECT_EQ(File(".tw-launcher-renderer"), "dx9\n");
    EXPECT_EQ(File(".tw-launcher-fallback"), "devicelost\n");
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_NE(Dialogs()[0].find("Your graphics driver stopped responding to DirectX 12. Update "
                                "your graphics driver, or use DirectX 9.\n\xE2\x80\xA2 Your next "
                                "Play uses DirectX 9."),
              std::string::npos)
        << Dialogs()[0];
}

TEST_F(WatchModeTest, LoadFailureCodesArriveAndAskForARepair) {
    for (const char* code : {"0xC000007B", "0xC0000135", "0xC0000139"}) {
        const auto run = Run(std::string("exit=") + code);
        EXPECT_EQ(run.relayed, static_cast<std::uint32_t>(std::stoul(code, nullptr, 16)));
        // The dialog log grows with each code, so back() is the dialog of the latest run.
        EXPECT_NE(Dialogs().back().find(std::string("(Windows code ") + code +
                                        "). Repair game files restores it."),
                  std::string::npos)
            << Dialogs().back();
        EXPECT_NE(Dialogs().back().find("<a href=\"repair\">"), std::string::npos);
    }
}

TEST_F(WatchModeTest, NeverAskedStillCountsAndSwitches) {
    twtest::WriteFile(dir_ / ".tw-launcher-crash-reports", "never\n");
    // An exit code and a fatal signal count alike, one each, which together make the two needed
    // for the switch.
    Run("exit=3");
    Run("signal=SEGV");
    EXPECT_EQ(File(".tw-launcher-crashes"), "2\n");
    EXPECT_EQ(File(".tw-launcher-renderer"), "dx9\n");
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(WatchModeTest, AlwaysSendsAScrubbedReportFirst) {
    twtest::WriteFile(dir_ / ".tw-launcher-crash-reports", "always\n");
    // Nothing to offer (a DirectX 9 run, an adapter outside the driver table): sent silently.
    Watcher("TW_FAKE_GRAPHICS", "gpu=5143:0001,free=100000000000");
    // Secrets are planted in the game's environment, its crash log and its output; the loop below
    // looks for them in each part of the report.
    Run("exit=5;logs=1;crashlog=fault at 0x1\\nTicket: abc;crashenv=1;dump=minimal:8192;"
        "out=Password=p",
        true, {"TW_AUTOLOGIN_TICKET=s3cret-ticket", "TW_AUTOLOGIN_USER=Wren"});
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_TRUE(Dialogs().empty()) << Dialogs()[0];
    const auto reports = Reports();
    const auto& r = reports[0];
    EXPECT_EQ(r.multipartError, "");
    std::vector<std::string> names;
    for (const auto& p : r.parts) {
        names.push_back(p.filename);
        EXPECT_EQ(p.content.find("s3cret"), std::string::npos) << p.filename;
        EXPECT_EQ(p.content.find("Wren"), std::string::npos) << p.filename;
        EXPECT_EQ(p.content.find("Ticket: abc"), std::string::npos) << p.filename;
        EXPECT_EQ(p.content.find("Password=p"), std::string::npos) << p.filename;
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"report.txt", "crash.txt", "session.txt", "device.log",
                                        "loading.log", "game-output.log", "crash.dmp"}));
    EXPECT_EQ(r.parts[5].content, "") << "its one line was a secret";
    EXPECT_EQ(r.parts.back().content.size(), 8192u);
    // The search covers the opening 64 characters and has to hit at 0, so these two lines must
    // come first.
    EXPECT_EQ(
        r.parts[0].content.substr(0, 64).find("launcher B312\ninstall build 2026.12.1 serial 7\n"),
        0u)
        << r.parts[0].content;
    EXPECT_NE(r.parts[0].content.find("\nrenderer dx9\n"), std::string::npos);
    EXPECT_NE(r.parts[0].content.find("\nexit 0x00000005\nwhy exit code; crash.txt; \n"),
              std::string::npos)
        << r.parts[0].content;
    // The line beside the ticket survives: scrubbing removes the secret, not the whole crash log.
    EXPECT_NE(r.parts[1].content.find("fault at 0x1\n"), std::string::npos);

    // A full-memory dump holds the game's environment: never attached. A run that switched
    // shows the outcome above the advice.
    Watcher("TW_FAKE_GRAPHICS", "gpu=10DE:2684,driver=550.54@2-28-2024,free=100000000000");
    // This is a DirectX 12 run with the lost-device code, so there is a switch to tell about and a
    // dialog appears, although the report itself goes out unasked.
    Run("exit=0x54570012;crashlog=device lost: hung;dump=full");
    ASSERT_EQ(Reports().size(), 2u);
    for (const auto& p : Reports()[1].parts) EXPECT_NE(p.filename, "crash.dmp");
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].find("=== information\nA crash report was sent (r-7). Thank you.\n\n"
                                "What may help:\n"),
              0u)
        << Dialogs()[0];
}

TEST_F(WatchModeTest, TheAnswersOfTheAskForm) {
    // reports is what a row adds, not the running total. The always box takes effect only with
    // "send": cancel and dontsend drop it, and never stores its own word.
    const struct {
        const char* answer;
        const char* preference;
        size_t reports;
        const char* renderer;
    } cases[] = {
        {"button=cancel;always=1", "(none)", 0, "(none)"},
        {"button=dontsend;always=1", "(none)", 0, "(none)"},
        {"button=never;always=1", "never\n", 0, "(none)"},
        {"button=send", "(none)", 1, "(none)"},
        {"button=send;always=1", "always\n", 1, "(none)"},
        {"button=dontsend;links=dx9", "(none)", 0, "dx9\n"},
    };
    size_t reports = 0;
    for (const auto& c : cases) {
        // Each row starts from the same state. With the crash count left in place, the second row
        // would reach 2 and switch the renderer by itself.
        fs::remove(dir_ / ".tw-launcher-crash-reports");
        fs::remove(dir_ / ".tw-launcher-renderer");
        fs::remove(dir_ / ".tw-launcher-crashes");
        twtest::WriteFile(dir_ / ".tw-launcher-fallback", "startup\n");
        Watcher("TW_CRASH_DIALOG_ANSWER", c.answer);
        Run("signal=ABRT");
        reports += c.reports;
        EXPECT_EQ(Reports().size(), reports) << c.answer;
        EXPECT_EQ(File(".tw-launcher-crash-reports"), c.preference) << c.answer;
        // A renderer value beginning with "(" is "(none)": no choice was made, so the notice
        // planted above has to remain.
        EXPECT_EQ(File(".tw-launcher-renderer"), c.renderer) << c.answer;
        // The DirectX 9 link takes the automatic switch's notice away.
        EXPECT_EQ(fs::exists(dir_ / ".tw-launcher-fallback"), c.renderer[0] == '(') << c.answer;
    }
    EXPECT_EQ(Reports().back().Header("user-agent"), "TamblewickLodestar-Launcher/1");
}

TEST_F(WatchModeTest, RepairStartsTheInstalledLauncherAfterTheUpload) {
    // The installed launcher is replaced by the fake game, which records how it was started.
    const fs::path launcher = dir_ / "Play Tamblewick.exe";
    // copy_file refuses an existing target by default, so the old launcher has to go first.
    fs::remove(launcher);
    fs::copy_file(twtest::BuildPath("bin/tw-fake-game"), launcher);
    Watcher("TW_FAKE_GAME", "window=never;run=0;record=" + (work_ / "repair.json").string());
    Watcher("TW_CRASH_DIALOG_ANSWER", "button=send;links=repair");
    Run("exit=9");
    ASSERT_EQ(Reports().size(), 1u);
    // The fake game writes its record as it goes: it is read once its line has ended.
    ASSERT_TRUE(twtest::WaitFor(
        [&] {
            // The started launcher runs on its own after Run returns, hence the wait. The file may
            // be missing or still empty at first, and back() must not be called on an empty
            // string.
            if (!fs::exists(work_ / "repair.json")) return false;
            const std::string text = twtest::ReadFile(work_ / "repair.json");
            return !text.empty() && text.back() == '\n';
        },
        std::chrono::seconds(10)));
    const std::string rec = twtest::ReadFile(work_ / "repair.json");
    // The whole argument list is compared, so an extra or reordered argument fails. The paths go
    // in unescaped, which works while they hold no quote or backslash.
    EXPECT_NE(rec.find("\"argv\":[\"" + launcher.string() + "\",\"--repair\",\"--install-dir\",\"" +
                       dir_.path().string() + "\"]"),
              std::string::npos)
        << rec;
    EXPECT_NE(rec.find("\"cwd\":\"" + dir_.path().string() + "\""), std::string::npos) << rec;
}

// The check at window start runs in this process, as the window's start runs it.
class LeftoverCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        twtest::InstallGameByHand(dir_.path());
        ::setenv("TW_CRASH_DIALOG_ANSWER", "button=dontsend", 1);
        ::setenv("TW_CRASH_DIALOG_LOG", (work_ / "dialog.log").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TW_CRASH_DIALOG_ANSWER");
        ::unsetenv("TW_CRASH_DIALOG_LOG");
        // A game is still held here when an ASSERT ended the test early. The guard matters: kill
        // with -1 would signal every process this user may signal.
        if (game_ > 0) {
            ::kill(game_, SIGKILL);
            ::waitpid(game_, nullptr, 0);
        }
    }
    // Writes the record a launch would have left. File times count in units of 100 ns, so 50000000
    // puts the launch five seconds back, and a crash.txt written now is later than it.
    void Record(std::uint32_t pid, bool running = true) {
        twlauncher::WriteSessionFile(
            dir_.path(), {pid, false, running,
                          twlauncher::ToFileTime(std::chrono::system_clock::now()) - 50000000});
    }
    twlauncher::CrashReportConfig Config() {
        return {dir_.path().string(), "http://127.0.0.1:9/api/crash-report", "B312"};
    }
    twtest::TempDir dir_, work_;
    pid_t game_ = -1;
};

TEST_F(LeftoverCheckTest, ALiveGameIsLeftAloneAndAnEndedOneIsHandled) {
    twplatform::SpawnRequest request;
    request.argv = {twtest::OnDisk(dir_.path(), kDx12).string()};
    request.env = std::vector<std::string>{
        "TW_FAKE_GAME=window=never;run=forever;crashlog=device "
        "lost: removed"};
    int error = 0;
    auto game = twplatform::SpawnProcess(request, error);
    ASSERT_TRUE(game) << error;
    game_ = game->pid;
    // Gives the new process time to be running the game, since the check tells the game from other
    // programs that hold the id.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Record(static_cast<std::uint32_t>(game_));
    twlauncher::CheckLeftoverSession(Config());
    EXPECT_TRUE(twlauncher::ReadSessionFile(dir_.path()).running);
    EXPECT_FALSE(fs::exists(dir_ / ".tw-launcher-crashes"));

    // The game ends (killed, so it writes nothing): the run is analysed without an exit code.
    twplatform::ReleaseProcess(*game);
    ::kill(game_, SIGKILL);
    ::waitpid(game_, nullptr, 0);
    // The child has been reaped, as a zombie would still hold its id. Clearing game_ keeps
    // TearDown from signalling an id that may belong to another process by then.
    game_ = -1;
    // Written after the recorded launch, so it counts as fresh; its lost-device text alone takes
    // the count to 2.
    twtest::WriteFile(dir_ / "TamblewickDemo" / "crash.txt", "device lost: removed\n");
    twlauncher::CheckLeftoverSession(Config());
    EXPECT_FALSE(twlauncher::ReadSessionFile(dir_.path()).running);
    EXPECT_EQ(twtest::ReadFile(dir_ / ".tw-launcher-crashes"), "2\n");
    EXPECT_EQ(twtest::ReadFile(dir_ / ".tw-launcher-renderer"), "dx9\n");
    EXPECT_NE(twtest::ReadFile(work_ / "dialog.log").find("=== ask\n"), std::string::npos);

    // Done now: a second check does nothing.
    fs::remove(work_ / "dialog.log");
    twlauncher::CheckLeftoverSession(Config());
    EXPECT_FALSE(fs::exists(work_ / "dialog.log"));
}

// The system can give an ended game's process id to something else, so a live id is not enough:
// the program behind it has to be the game.
TEST_F(LeftoverCheckTest, AnIdHeldByAnotherProgramDoesNotKeepTheRunOpen) {
    // This test program is alive, but it is not the game.
    Record(static_cast<std::uint32_t>(::getpid()));
    twlauncher::CheckLeftoverSession(Config());
    EXPECT_FALSE(twlauncher::ReadSessionFile(dir_.path()).running);
    // Nothing says it crashed: no dialog, and a clean DirectX 12 run clears the count.
    EXPECT_FALSE(fs::exists(work_ / "dialog.log"));
    EXPECT_EQ(twtest::ReadFile(dir_ / ".tw-launcher-crashes"), "0\n");
}

TEST_F(LeftoverCheckTest, ARecordThatIsNotRunningIsLeftAsItIs) {
    for (std::uint32_t pid : {0u, 99999999u}) {
        // For 99999999 the record is written as running and replaced at once, so both passes check
        // a record that is marked as not running.
        Record(pid, pid != 0);  // pid 0 never counts as running
        if (pid != 0) Record(pid, false);
        // Compared as whole text, so a change to any field of the record fails.
        const std::string before = twtest::ReadFile(dir_ / ".tw-launcher-session");
        twlauncher::CheckLeftoverSession(Config());
        EXPECT_EQ(twtest::ReadFile(dir_ / ".tw-launcher-session"), before);
        EXPECT_FALSE(fs::exists(dir_ / ".tw-launcher-crashes"));
    }
}

}  // namespace
