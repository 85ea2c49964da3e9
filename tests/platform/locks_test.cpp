#include "platform/locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/lock_holder.h"
#include "tests/support/runtime_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace twplatform;

using NamedLockTest = twtest::RuntimeDirTest;

TEST_F(NamedLockTest, LockFileLivesInTheRuntimeFolder) {
    EXPECT_EQ(LockFilePath(kInstallerLockName),
              runtime_ / "TamblewickLodestar" / "TamblewickLodestarInstaller.lock");
    EXPECT_EQ(LockFilePath(kRunningLockName),
              runtime_ / "TamblewickLodestar" / "TamblewickLodestarRunning.lock");
}

TEST_F(NamedLockTest, HeldByAnotherProcessUntilItDies) {
    EXPECT_FALSE(IsNamedLockHeld(kInstallerLockName));
    twtest::LockHolder holder(kInstallerLockName);
    ASSERT_TRUE(holder.acquired());
    EXPECT_TRUE(IsNamedLockHeld(kInstallerLockName));
    NamedLock mine;
    EXPECT_EQ(TryAcquireNamedLock(kInstallerLockName, mine), LockAttempt::HeldByOther);
    EXPECT_FALSE(mine.held());

    holder.Kill();  // dies without releasing: the kernel drops the lock
    EXPECT_FALSE(IsNamedLockHeld(kInstallerLockName));
    EXPECT_EQ(TryAcquireNamedLock(kInstallerLockName, mine), LockAttempt::Acquired);
    EXPECT_TRUE(mine.held());
}

TEST_F(NamedLockTest, OwnLockIsSeenByOthersAndReleased) {
    NamedLock mine;
    ASSERT_EQ(TryAcquireNamedLock(kRunningLockName, mine), LockAttempt::Acquired);
    {
        twtest::LockHolder other(kRunningLockName);
        EXPECT_FALSE(other.acquired());
    }
    NamedLock moved = std::move(mine);
    EXPECT_FALSE(mine.held());
    EXPECT_TRUE(moved.held());
    moved.Release();
    twtest::LockHolder other(kRunningLockName);
    EXPECT_TRUE(other.acquired());
}

TEST_F(NamedLockTest, ProbeNeverCreatesTheLockFile) {
    EXPECT_FALSE(IsNamedLockHeld(kRunningLockName));
    EXPECT_FALSE(std::filesystem::exists(LockFilePath(kRunningLockName)));
}

TEST_F(NamedLockTest, ALockFolderOfSomeoneElseIsRefused) {
    // A folder anyone may write into could let another user hold or swap the lock file.
    std::filesystem::path dir = runtime_ / "TamblewickLodestar";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    NamedLock lock;
    EXPECT_EQ(TryAcquireNamedLock(kInstallerLockName, lock), LockAttempt::Failed);
}

// A lock file at a path of its own (the install folder's): one holder at a time, gone once
// released, a stale one taken over, and never taken through a link planted under its name.
TEST(LockFileTest, OneHolderRemovedOnReleaseNeverThroughALink) {
    twtest::TempDir dir;
    const std::filesystem::path file = dir / ".tw-installer.lock";
    EXPECT_FALSE(IsLockFileHeld(file));
    EXPECT_FALSE(std::filesystem::exists(file));

    NamedLock first;
    NamedLock second;
    ASSERT_EQ(TryAcquireLockFile(file, first), LockAttempt::Acquired);
    EXPECT_TRUE(IsLockFileHeld(file));
    EXPECT_EQ(TryAcquireLockFile(file, second), LockAttempt::HeldByOther);
    EXPECT_FALSE(second.held());
    first.Release();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(IsLockFileHeld(file));

    twtest::WriteFile(file, "");  // left by a holder that was killed
    EXPECT_EQ(TryAcquireLockFile(file, second), LockAttempt::Acquired);
    second.Release();

    std::filesystem::create_symlink(dir / "elsewhere", file);
    EXPECT_EQ(TryAcquireLockFile(file, first), LockAttempt::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

}  // namespace
