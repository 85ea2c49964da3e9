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

}  // namespace
