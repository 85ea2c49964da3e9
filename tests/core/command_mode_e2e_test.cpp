// Command mode against a game installed by hand: verification and the game start, run as the
// real launcher process.
#include <gtest/gtest.h>

#include "install/installer_lock.h"
#include "platform/locks.h"
#include "tests/support/installed_game.h"
#include "tests/support/lock_holder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Each test has its own temporary folder holding a game installed by hand, a runtime folder and
// the launcher's data and config, so state carries over between runs of one test but not between
// tests. The launcher is a separate process, so a test judges it by its exit code, its stderr and
// the files it leaves in the game folder.
class CommandModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        twtest::InstallGameByHand(game_);
        runtime_ = dir_ / "runtime";
        fs::create_directories(runtime_);
    }

    twtest::ProcessResult Run(std::vector<std::string> args, const std::string& fakeGame = "",
                              const std::string& graphics = "dx12=0") {
        args.insert(args.begin(), twtest::LauncherPath().string());
        twtest::ProcessOptions opts;
        opts.env = {{"DISPLAY", std::nullopt},
                    {"XDG_DATA_HOME", (dir_ / "data").string()},
                    {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                    {"XDG_RUNTIME_DIR", runtime_.string()},
                    {"TW_FAKE_GRAPHICS", graphics},
                    {"TW_FAKE_GAME", fakeGame}};
        opts.timeout = std::chrono::seconds(60);
        return twtest::RunProcess(args, opts);
    }

    std::string Folder() const { return game_.string(); }

    twtest::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // declaration.
    fs::path game_ = dir_ / "game";
    fs::path runtime_;
};

TEST_F(CommandModeTest, VerifyPassesASoundInstallationAndFindsDamage) {
    auto ok = Run({"--quiet", "--verify", "--install-dir", Folder()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.err, "");

    // Same size, other bytes: only the full check can see it.
    twtest::WriteFile(twtest::OnDisk(game_, "TamblewickDemo\\Data\\world.dat"),
                      std::string(4096, 'x'));
    // The same command that passed above now has to fail, so the changed bytes are the only
    // possible cause. Only the file's name is looked for in the text, not the whole sentence.
    auto bad = Run({"--quiet", "--verify", "--install-dir", Folder()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("world.dat"), std::string::npos) << bad.err;
}

// Without a renderer file the graphics decide: dx12=0 starts the DX9 executable and dx12=1 the
// other one. With a file its choice wins over the graphics, as in the third row, where dx9 is
// started although dx12=1. The file's text ends in CRLF here and in a bare line feed in the next
// test, so both endings have to be accepted.
TEST_F(CommandModeTest, PlayStartsTheRendererExecutableInTheInstallFolder) {
    const fs::path record = dir_ / "record.jsonl";
    const struct {
        const char* graphics;
        const char* renderer;  // renderer file, nullptr for none
        const char* exe;
    } cases[] = {
        {"dx12=0", nullptr, "TamblewickLodestarDX9.exe"},
        {"dx12=1", nullptr, "TamblewickLodestar.exe"},
        {"dx12=1", "dx9\r\n", "TamblewickLodestarDX9.exe"},
        {"dx12=0", "dx12\r\n", "TamblewickLodestar.exe"},
    };
    for (const auto& c : cases) {
        // The record of the row before must go, or a game that never started would still pass the
        // checks on the text read below.
        fs::remove(record);
        // A row with nullptr means that no renderer file exists, so the one written by an earlier
        // row has to be deleted first.
        fs::remove(game_ / ".tw-launcher-renderer");
        if (c.renderer) twtest::WriteFile(game_ / ".tw-launcher-renderer", c.renderer);
        auto r = Run({"--quiet", "--play", "--install-dir", Folder()},
                     "run=100;window=never;out=hello;record=" + record.string(), c.graphics);
        EXPECT_EQ(r.exitCode, 0) << c.exe << ": " << r.err;
        const std::string rec = twtest::ReadFile(record);
        // The closing quote and bracket are part of the pattern: the executable must be the last
        // element of argv, so one more argument such as -showonfirstframe makes the search fail.
        EXPECT_NE(rec.find(std::string("x64/") + c.exe + "\"]"), std::string::npos)
            << "no first-frame switch in command mode: " << rec;
        EXPECT_NE(rec.find("\"cwd\":\"" + Folder() + "\""), std::string::npos) << rec;
        // The whole file is compared and nothing deletes it between rows, so each start has to
        // begin the log afresh; appending would give two lines in the second row.
        EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo" / "game-output.log"), "hello\n");
        EXPECT_NE(twtest::ReadFile(game_ / ".tw-launcher-session").find("state=running"),
                  std::string::npos)
            << "no watcher in command mode, so the run stays recorded as running";
    }
}

// Each row pairs a game plan and a machine with the sentence the player gets. The first three rows
// let the game end early with 0, 3 and SIGSEGV; the last is reported as 3221225477, which is
// 0xC0000005, the Windows access violation code. The other three rows name a renderer whose
// requirement the machine lacks.
TEST_F(CommandModeTest, EarlyExitsAndRendererChecksAreReported) {
    const struct {
        const char* plan;
        const char* graphics;
        const char* renderer;
        const char* text;  // nullptr: success
    } cases[] = {
        {"run=10;exit=0;window=never", "dx12=0", nullptr, nullptr},
        {"run=10;exit=3;window=never", "dx12=0", nullptr,
         "The game closed during startup (Windows code 3). Try Repair, and check your graphics "
         "driver."},
        {"run=10;signal=SEGV;window=never", "dx12=0", nullptr,
         "The game closed during startup (Windows code 3221225477). Try Repair, and check your "
         "graphics driver."},
        {"run=10", "dx12=1,build=19040", "dx12\n",
         "DirectX 12 needs Windows 10 version 2004 or later. Update Windows, or choose DirectX 9 "
         "under Renderer."},
        {"run=10", "dx12=1,ucrt=0", "dx12\n",
         "The Windows Universal C Runtime is missing. Install the latest Windows updates, or "
         "choose DirectX 9 under Renderer."},
        {"run=10", "dx9=0", "dx9\n",
         "A working DirectX graphics driver is needed. Install your PC or graphics card maker's "
         "driver, then try Play again."},
    };
    for (const auto& c : cases) {
        fs::remove(game_ / ".tw-launcher-renderer");
        if (c.renderer) twtest::WriteFile(game_ / ".tw-launcher-renderer", c.renderer);
        auto r = Run({"--quiet", "--play", "--install-dir", Folder()}, c.plan, c.graphics);
        if (!c.text) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << c.text;
        // The comparison is exact, so stderr may hold the one sentence and its line end, with no
        // other output around it.
        EXPECT_EQ(r.err, std::string(c.text) + "\n");
    }
}

TEST_F(CommandModeTest, NoStartWhileAnotherLauncherInstalls) {
    const auto env = std::string("XDG_RUNTIME_DIR=") + runtime_.string();
    // Set before the lock holder is created, so that it works in the same runtime folder that Run
    // gives the launcher. With different folders the two would not meet at the named lock.
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    twtest::LockHolder installer(twplatform::kInstallerLockName);
    ASSERT_TRUE(installer.acquired());
    auto r = Run({"--quiet", "--play", "--install-dir", Folder()}, "run=10;window=never");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "Tamblewick is being installed or updated by another launcher. Try again when it "
              "finishes.\n");
    installer.Kill();
    unsetenv("XDG_RUNTIME_DIR");
}

// A launcher of another session has its own runtime folder: only the install folder's lock file
// tells that it is installing.
TEST_F(CommandModeTest, NoStartWhileTheFolderIsLockedByAnotherSession) {
    // Held by the test process itself, whose XDG_RUNTIME_DIR is not pointed at runtime_ here.
    twplatform::NamedLock folderLock = twlauncher::LockInstallFolder(game_);
    auto r = Run({"--quiet", "--play", "--install-dir", Folder()}, "run=10;window=never");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "Tamblewick is being installed or updated by another launcher. Try again when it "
              "finishes.\n");
    // Released by hand, not at the end of the scope, so that the same command can be run again:
    // its success shows that the lock alone had stopped the first start.
    folderLock.Release();
    r = Run({"--quiet", "--play", "--install-dir", Folder()}, "run=10;window=never");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
