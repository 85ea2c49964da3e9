// Swapping the installed launcher copy and removing moved-aside copies.
#include "install/launcher_swap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using twlauncher::DeleteOldLaunchers;
using twlauncher::ReplaceLauncher;

namespace {

// Counts entries directly inside the folder whose name starts with the prefix. rfind with position
// 0 can match only at the start of the name, and whatever follows the prefix is accepted,
// directories included.
int CountOldLaunchers(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(".tw-old-launcher-", 0) == 0) ++n;
    }
    return n;
}

TEST(ReplaceLauncher, PlacesTheStagedFileAsAStartableCopy) {
    // The first round is a fresh placement with no launcher to move aside, the second a real swap.
    // Both must end in the same state.
    for (bool existing : {false, true}) {
        twtest::TempDir dir;
        const fs::path target = dir / "Play Tamblewick.exe";
        if (existing) twtest::WriteFile(target, "old launcher");
        twtest::WriteFile(dir / ".tw-update/abc", "new launcher");

        ReplaceLauncher(dir.path(), dir / ".tw-update/abc");
        EXPECT_EQ(twtest::ReadFile(target), "new launcher");
        EXPECT_FALSE(fs::exists(dir / ".tw-update/abc"));
        // Masked to the owner's execute bit, so the other permission bits are free to differ.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
        // The moved-aside copy is deleted at once when nothing holds it.
        EXPECT_EQ(CountOldLaunchers(dir.path()), 0) << existing;
    }
}

TEST(ReplaceLauncher, PutsTheOldCopyBackWhenTheNewOneCannotBePlaced) {
    twtest::TempDir dir;
    const fs::path target = dir / "Play Tamblewick.exe";
    twtest::WriteFile(target, "old launcher");
    try {
        // The staged file was never written, so placing it must fail while an old launcher exists.
        // Afterwards the old bytes are back under the launcher's name and no moved-aside copy is
        // left.
        ReplaceLauncher(dir.path(), dir / ".tw-update/vanished");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot replace the launcher.");
    }
    EXPECT_EQ(twtest::ReadFile(target), "old launcher");
    EXPECT_EQ(CountOldLaunchers(dir.path()), 0);
}

TEST(ReplaceLauncher, RefusesALinkedCopy) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "elsewhere", "someone else's file");
    fs::create_symlink(dir / "elsewhere", dir / "Play Tamblewick.exe");
    twtest::WriteFile(dir / "staged", "new launcher");
    EXPECT_THROW(ReplaceLauncher(dir.path(), dir / "staged"), std::runtime_error);
    // Writing through the link would have changed this file, so its bytes show that the refusal
    // came in time.
    EXPECT_EQ(twtest::ReadFile(dir / "elsewhere"), "someone else's file");
}

TEST(DeleteOldLaunchers, RemovesMovedAsideFilesOnly) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / ".tw-old-launcher-0123456789abcdef.exe", "old");
    twtest::WriteFile(dir / ".tw-old-launcher-fedcba9876543210.exe", "older");
    twtest::WriteFile(dir / ".tw-old-launcher-notes.txt", "keep");
    twtest::WriteFile(dir / "Play Tamblewick.exe", "current");
    // The name has the same shape as the two deleted files, 16 hex digits and .exe after the
    // prefix, but it belongs to a directory and must stay. The notes file shares only the prefix
    // and stays too.
    fs::create_directories(dir / ".tw-old-launcher-0000000000000000.exe");

    DeleteOldLaunchers(dir.path());
    EXPECT_FALSE(fs::exists(dir / ".tw-old-launcher-0123456789abcdef.exe"));
    EXPECT_FALSE(fs::exists(dir / ".tw-old-launcher-fedcba9876543210.exe"));
    EXPECT_TRUE(fs::exists(dir / ".tw-old-launcher-notes.txt"));
    EXPECT_TRUE(fs::exists(dir / "Play Tamblewick.exe"));
    EXPECT_TRUE(fs::is_directory(dir / ".tw-old-launcher-0000000000000000.exe"));

    DeleteOldLaunchers(dir / "missing");  // never fails
}

}  // namespace
