/*
 * Checks when an installer may go on and when game files may be touched, comparing the exact text
 * of each refusal. The fixture pairs a runtime directory, used for the locks, with a temporary
 * install folder. LockHolder plays the other party that owns a lock, RunningProgram starts a real
 * process from a game path, and a file-system fault hook injects open errors that are hard to
 * cause for real. ErrorOf turns a thrown error into its text, so allowed and refused calls are
 * checked the same way.
 */
#include "install/installer_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/fs.h"
#include "tests/support/error_of.h"
#include "tests/support/lock_holder.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::ErrorOf;
using twtest::TempDir;
using twtest::WriteFile;

constexpr const char* kBusy = "Another Tamblewick installation or update is running.";
constexpr const char* kRunning = "Close the running game before repair.";

// A real program started from a game executable's path, so that the file is busy the way a
// running game's file is. Killed when the object dies.
class RunningProgram {
  public:
    explicit RunningProgram(const fs::path& exe) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the program image is in place (its /proc exe link names our file).
        for (int i = 0; i < 500; ++i) {
            // Right after the fork the child still runs the test program's image, so a check made
            // too early would find the game file idle. While the link cannot be read, ec takes the
            // error and the returned path is empty, so the loop tries again; 500 rounds of 10 ms
            // end the wait after about 5 seconds.
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec) == exe) break;
            ::usleep(10000);
        }
    }
    // Sending SIGKILL does not wait for the end of the process. waitpid does, so the file is idle
    // again and no zombie is left when the destructor returns.
    ~RunningProgram() {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }

  private:
    pid_t pid_ = -1;
};

class InstallerLockTest : public twtest::RuntimeDirTest {
  protected:
    // Clears the hook after each test, so that an injected error cannot leak into the next one.
    void TearDown() override { twplatform::SetFsFaultHook({}); }
    TempDir install_;
};

TEST_F(InstallerLockTest, OneHolderAtATimeAndADeadHolderIsTakenOver) {
    EXPECT_FALSE(IsInstallerBusy());
    {
        twtest::LockHolder other(twplatform::kInstallerLockName);
        ASSERT_TRUE(other.acquired());
        EXPECT_TRUE(IsInstallerBusy());
        EXPECT_EQ(ErrorOf([] { AcquireInstallerLock(); }), kBusy);
        other.Kill();
        // Nothing released the lock here; the end of its holder alone must free it.
        EXPECT_FALSE(IsInstallerBusy());
    }
    twplatform::NamedLock lock = AcquireInstallerLock();
    EXPECT_TRUE(lock.held());
    {
        // The roles are swapped now: the lock taken by this test must shut the other holder out.
        twtest::LockHolder other(twplatform::kInstallerLockName);
        EXPECT_FALSE(other.acquired());
    }
    ReleaseInstallerLock(lock);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(IsInstallerBusy());
}

TEST_F(InstallerLockTest, LockThatCannotBeMadeHasItsOwnText) {
    fs::path dir = runtime_ / "TamblewickLodestar";
    fs::create_directories(dir);
    // create_directories obeys the umask, so mode 0777 needs a step of its own. The lock call must
    // then fail with a text that does not claim another installation is running.
    fs::permissions(dir, fs::perms::all);
    EXPECT_EQ(ErrorOf([] { AcquireInstallerLock(); }), "Cannot lock the installer.");
}

TEST_F(InstallerLockTest, GameRunningLockRefusesRepair) {
    // The executable exists but is not running, so the lock alone decides the results: allowed,
    // refused while it is held, allowed once its holder is gone.
    WriteFile(install_ / "TamblewickDemo" / "Bin" / "x64" / "TamblewickLodestar.exe", "x");
    EXPECT_EQ(ErrorOf([&] { EnsureGameNotRunning(install_.path()); }), "");
    twtest::LockHolder game(twplatform::kRunningLockName);
    ASSERT_TRUE(game.acquired());
    EXPECT_EQ(ErrorOf([&] { EnsureGameNotRunning(install_.path()); }), kRunning);
    game.Kill();
    EXPECT_EQ(ErrorOf([&] { EnsureGameNotRunning(install_.path()); }), "");
}

TEST_F(InstallerLockTest, RunningGameExecutableRefusesRepairWithoutTheLock) {
    for (const char* name :
         {"TamblewickLodestar.exe", "TamblewickGamebryoDemo.exe", "TamblewickLodestarDX9.exe"}) {
        // A new folder per round holds a single executable, so each name has to be recognised by
        // itself.
        TempDir folder;
        fs::path exe = folder / "TamblewickDemo" / "Bin" / "x64" / name;
        fs::create_directories(exe.parent_path());
        fs::copy_file("/bin/sleep", exe);
        fs::permissions(exe, fs::perms::owner_all);
        // Declared after folder and so destroyed first: the process is gone before its directory
        // is removed.
        RunningProgram game(exe);
        EXPECT_EQ(ErrorOf([&] { EnsureGameNotRunning(folder.path()); }), kRunning) << name;
        // The same busy file cannot be replaced either, and says why.
        EXPECT_EQ(
            ErrorOf([&] { EnsureGameFileReplaceable(exe, "TamblewickDemo\\Bin\\x64\\x.exe"); }),
            "Cannot replace the game file TamblewickDemo\\Bin\\x64\\x.exe (Windows error 32, "
            "in use by another program). Close the game, wait a moment and try again. Your "
            "installed game was not changed.")
            << name;
    }
}

TEST_F(InstallerLockTest, OtherOpenFailuresDoNotCountAsRunning) {
    fs::path exe = install_ / "TamblewickDemo" / "Bin" / "x64" / "TamblewickLodestarDX9.exe";
    WriteFile(exe, "x");
    // A returned errno makes the operation fail with it, and 0 lets it through. EIO does not mean
    // that a program is running, so repair must stay allowed.
    twplatform::ScopedFsFaultHook hook([](twplatform::FsOp op, const fs::path&) {
        return op == twplatform::FsOp::OpenWrite ? EIO : 0;
    });
    EXPECT_EQ(ErrorOf([&] { EnsureGameNotRunning(install_.path()); }), "");
}

TEST_F(InstallerLockTest, EnsureGameFileReplaceable) {
    fs::path file = install_ / "TamblewickDemo" / "data.pak";
    WriteFile(file, "x");
    EXPECT_EQ(ErrorOf([&] { EnsureGameFileReplaceable(install_ / "missing", "missing"); }), "");
    EXPECT_EQ(ErrorOf([&] { EnsureGameFileReplaceable(install_ / "TamblewickDemo", "d"); }), "");

    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(ErrorOf([&] { EnsureGameFileReplaceable(file, "TamblewickDemo\\data.pak"); }), "");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The check does more than look: a file with mode 0444 must come out of it with the owner's
    // write bit set.
    EXPECT_TRUE(st.st_mode & S_IWUSR);

    const struct {
        int err;
        std::string middle;
    } cases[] = {
        {EACCES, "(Windows error 5, in use by another program)"},
        {ETXTBSY, "(Windows error 32, in use by another program)"},
        {EAGAIN, "(Windows error 33, in use by another program)"},
        {ENOSPC, "(Windows error 112)"},
    };
    for (const auto& c : cases) {
        // Lives for one round, so each errno is tested alone and the link check below runs without
        // injected errors. EACCES, ETXTBSY and EAGAIN become 5, 32 and 33 with the "in use" words;
        // ENOSPC becomes 112 without them.
        twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path&) {
            return op == twplatform::FsOp::OpenWrite ? c.err : 0;
        });
        EXPECT_EQ(ErrorOf([&] { EnsureGameFileReplaceable(file, "TamblewickDemo\\data.pak"); }),
                  "Cannot replace the game file TamblewickDemo\\data.pak " + c.middle +
                      ". Close the game, wait a moment and try again. Your installed game was "
                      "not changed.");
    }

    // The link points to a file that passed the check above, so only the link itself can be the
    // reason for the refusal.
    fs::create_symlink(file, install_ / "link.pak");
    EXPECT_EQ(ErrorOf([&] { EnsureGameFileReplaceable(install_ / "link.pak", "link.pak"); }),
              "Install path contains a link or junction.");
}

TEST(ThrowReplaceError, Text) {
    // Code 5 gets no "in use" words and shorter advice here, unlike the text
    // EnsureGameFileReplaceable gives for the same code.
    EXPECT_EQ(ErrorOf([] { ThrowReplaceError("TamblewickDemo\\Bin\\x64\\d3dx9_42.dll", 5); }),
              "Cannot replace the game file TamblewickDemo\\Bin\\x64\\d3dx9_42.dll (Windows error "
              "5). Close the game and try again.");
}

}  // namespace
