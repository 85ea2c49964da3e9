/*
 * Checks the rules by which one launcher file may replace another, and the command lines with
 * which one launcher starts the next. Most tests work on real copies of the built launcher in a
 * temporary folder and change one property at a time, such as the extension, a neighbouring file
 * or the trailer. The code under test reads its input from the App() object, which the whole test
 * program shares, so tests set the options they need before calling it. The tests of the installed
 * copy also need the test program itself to sit in the install folder under the launcher's name.
 */
#include "core/launcher_copies.h"
#include "core/handoff.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app_state.h"
#include "platform/launcher_image.h"
#include "platform/paths.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::App;

// A real launcher build, as another launcher would find it on disk.
fs::path CopyLauncher(const fs::path& to) {
    // Makes the parent folders first, since copy_file does not create them.
    fs::create_directories(to.parent_path());
    fs::copy_file(twtest::LauncherPath(), to, fs::copy_options::overwrite_existing);
    return to;
}

TEST(LauncherCopies, OnlyASlimLauncherOfThisProductMayBeReplaced) {
    twtest::TempDir dir;
    const fs::path slim = CopyLauncher(dir / "a" / "TamblewickLauncher.exe");
    EXPECT_TRUE(twlauncher::IsSlimLauncherFile(slim));
    // The extension counts in either case: .EXE is as good as .exe.
    EXPECT_TRUE(twlauncher::IsSlimLauncherFile(CopyLauncher(dir / "a" / "UPPER.EXE")));

    // The bytes are those of the copy accepted above, so the name alone causes the refusal.
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(CopyLauncher(dir / "a" / "launcher")))
        << "needs the .exe extension";
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(dir / "a" / "missing.exe"));
    // A folder with a fitting name must be turned down, not opened as a file.
    fs::create_directories(dir / "folder.exe");
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(dir / "folder.exe"));

    const fs::path dev = CopyLauncher(dir / "dev" / "TamblewickLauncher.exe");
    // Even an empty BuildConfig.h next to the launcher marks a development folder; its presence
    // counts, not its content.
    twtest::WriteFile(dir / "dev" / "BuildConfig.h", "");
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(dev)) << "development build folder";

    twtest::WriteFile(dir / "other.exe", "MZ not a launcher of ours");
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(dir / "other.exe"));

}

TEST(LauncherCopies, ALauncherWithPayloadOrAnotherNameIsNeverReplaced) {
    twtest::TempDir dir;
    const fs::path plain = CopyLauncher(dir / "plain.exe");
    twtest::WriteFile(dir / "payload.cab", "MSCF fake");
    twtest::WriteFile(dir / "manifest.txt", "rows");
    const fs::path withPayload = dir / "full.exe";
    // The tool writes the launcher with its payload to a new file, so plain.exe remains a slim
    // launcher and can serve again below.
    auto r = twtest::RunProcess({twtest::BuildPath("bin/tw-launcher-image").string(), "attach",
                                 plain.string(), (dir / "payload.cab").string(),
                                 (dir / "manifest.txt").string(), withPayload.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(withPayload));

    // Same trailer layout, other product name.
    std::string body = twtest::ReadFile(plain);
    // The trailer has a fixed size and sits at the very end of the file, so cutting off that many
    // bytes leaves the bare program, ready for another trailer.
    body.resize(body.size() - twplatform::kLauncherTrailerSize);
    twplatform::LauncherImageInfo other;
    // The trailer is well formed and differs in its product name, so the file must be refused for
    // what the trailer says, not for lacking one.
    other.internalName = "SomeOtherLauncher";
    twtest::WriteFile(dir / "other.exe", body + twplatform::MakeLauncherTrailer(other));
    EXPECT_FALSE(twlauncher::IsSlimLauncherFile(dir / "other.exe"));
}

TEST(LauncherCopies, FilesEqualComparesEveryByte) {
    twtest::TempDir dir;
    std::string big(200000, 'x');
    twtest::WriteFile(dir / "a", big);
    twtest::WriteFile(dir / "b", big);
    EXPECT_TRUE(twlauncher::FilesEqual(dir / "a", dir / "b"));
    // The change lies deep in the file and keeps its size, so comparing sizes or only the
    // beginning would miss it.
    big[150000] = 'y';
    twtest::WriteFile(dir / "b", big);
    EXPECT_FALSE(twlauncher::FilesEqual(dir / "a", dir / "b"));
    // Here the shorter file is an exact prefix of the longer one: b and c agree up to the last
    // byte of b, and only the extra byte tells them apart.
    twtest::WriteFile(dir / "c", big + "z");
    EXPECT_FALSE(twlauncher::FilesEqual(dir / "b", dir / "c"));
    // A file that cannot be read counts as different, so a caller never takes a missing copy for
    // an up-to-date one.
    EXPECT_FALSE(twlauncher::FilesEqual(dir / "a", dir / "missing"));
    twtest::WriteFile(dir / "e1", "");
    twtest::WriteFile(dir / "e2", "");
    EXPECT_TRUE(twlauncher::FilesEqual(dir / "e1", dir / "e2"));
}

TEST(LauncherCopies, HandOffPassesTheFolderAddressAndWishesOn) {
    auto& o = App().options;
    // Starts from default options, because earlier tests may have left values in the shared
    // object.
    o = twlauncher::LauncherOptions{};
    o.installDir = "/games/tw//";
    o.updateUrl = "http://127.0.0.1:8080/play/desktop/";
    // A wish of 1 adds the switch. A wish of -1 adds nothing, neither --mossling nor
    // --no-mossling, so the next launcher is not told of a choice that was not made.
    o.stonemarkWanted = 1;
    o.mosslingWanted = -1;
    o.noUpdate = true;
    o.replaceCopy = "/home/p/Downloads/TamblewickLauncher.exe";
    const std::vector<std::string> want = {
        "/games/tw//Play Tamblewick.exe", "--install-dir", "/games/tw", "--update-url",
        "http://127.0.0.1:8080/play/desktop/", "--no-update", "--stonemark", "--replace-copy",
        "/home/p/Downloads/TamblewickLauncher.exe"};
    // The order counts too, as the whole list is compared. The program path keeps the folder as it
    // was typed, with both slashes, while the value of --install-dir is trimmed to /games/tw.
    EXPECT_EQ(twlauncher::HandOffArguments(), want);
    EXPECT_EQ(twlauncher::TrimTrailingSeparators("/"), "/");
    // The root must survive the trimming: an empty string would no longer name a folder.
    EXPECT_EQ(twlauncher::TrimTrailingSeparators("///"), "/");
    EXPECT_EQ(twlauncher::TrimTrailingSeparators("/a/"), "/a");
}

// The test program itself becomes the installed copy by a hard link, so that "this file is the
// installed copy" holds by file identity.
class InstalledCopyTest : public ::testing::Test {
protected:
    // The order matters: the install folder is set before InstalledCopyPath is asked for, and the
    // folder exists before the link is made in it. A hard link cannot cross file systems, and
    // without it the tests below have no installed copy, so a failure ends the test here.
    void SetUp() override {
        App().options = twlauncher::LauncherOptions{};
        App().options.installDir = (dir_ / "game").string();
        App().cancelRequested = false;
        fs::create_directories(dir_ / "game");
        ASSERT_EQ(::link(twplatform::OwnExePath().c_str(),
                         twlauncher::InstalledCopyPath().c_str()), 0)
            << "the temporary folder must be on the build's file system";
    }
    twtest::TempDir dir_{};
};

TEST_F(InstalledCopyTest, IdentityNotNameDecidesWhichCopyRuns) {
    EXPECT_TRUE(twlauncher::IsRunningInstalledCopy());
    // Deleting the link removes only this name; the test program itself stays. It has to go first
    // because copy_file refuses a target that exists.
    fs::remove(twlauncher::InstalledCopyPath());
    fs::copy_file(twplatform::OwnExePath(), twlauncher::InstalledCopyPath());
    EXPECT_FALSE(twlauncher::IsRunningInstalledCopy()) << "a byte-identical copy is another file";
}

TEST_F(InstalledCopyTest, ReplacesAnOlderSlimCopyOnceAndReportsItsName) {
    // This is the built launcher, while the running program is the test, so the two files differ
    // at first and equal bytes afterwards prove a replacement.
    const fs::path other = CopyLauncher(dir_ / "Downloads" / "TamblewickLauncher.exe");
    App().options.replaceCopy = other.string();
    EXPECT_EQ(twlauncher::ReplaceOtherLauncherCopy(), "TamblewickLauncher.exe");
    EXPECT_TRUE(twlauncher::FilesEqual(other, twplatform::OwnExePath()));
    EXPECT_FALSE(fs::exists(fs::path(other.string() + ".new")));
    EXPECT_EQ(App().options.replaceCopy, "") << "used at most once";
    // The first call cleared the option, so the second has nothing to do and returns an empty
    // name.
    EXPECT_EQ(twlauncher::ReplaceOtherLauncherCopy(), "");
}

TEST_F(InstalledCopyTest, LeavesCopiesItMustNotTouch) {
    // A real launcher that would qualify anywhere else; only the BuildConfig.h beside it protects
    // it. Its bytes are compared afterwards because an empty result alone would not prove that it
    // was left alone.
    const fs::path dev = CopyLauncher(dir_ / "dev" / "TamblewickLauncher.exe");
    twtest::WriteFile(dir_ / "dev" / "BuildConfig.h", "");
    const std::string before = twtest::ReadFile(dev);
    App().options.replaceCopy = dev.string();
    EXPECT_EQ(twlauncher::ReplaceOtherLauncherCopy(), "");
    EXPECT_EQ(twtest::ReadFile(dev), before);

    // The path leads to the running program through its hard link, so replacing it would mean
    // replacing itself.
    App().options.replaceCopy = twlauncher::InstalledCopyPath().string();
    EXPECT_EQ(twlauncher::ReplaceOtherLauncherCopy(), "") << "never itself";
}

// The release file decides when it names a build: B311 differs from the current B312 and means
// updated, while B312 means not updated even with an old launcher file around. When there is no
// release file, the leftover old launcher decides, and an empty release file beside such a
// leftover also counts as updated.
TEST_F(InstalledCopyTest, ReleaseFileTellsWhenANewBuildRunsTheFirstTime) {
    const struct {
        const char* release;  // nullptr: no release file
        bool oldLauncherFile;
        bool updated;
    } cases[] = {
        {"B311\r\n", false, true},
        {"B312\r\n", true, false},
        {nullptr, false, false},
        {nullptr, true, true},
        {"", true, true},
    };
    for (const auto& c : cases) {
        fs::remove(twlauncher::LauncherReleasePath());
        fs::remove(dir_ / "game" / ".tw-old-launcher-1a2b.exe");
        if (c.release) twtest::WriteFile(twlauncher::LauncherReleasePath(), c.release);
        if (c.oldLauncherFile) twtest::WriteFile(dir_ / "game" / ".tw-old-launcher-1a2b.exe", "x");
        // Starts from the opposite of the expected value, so the call has to set the flag both
        // ways; one that only ever set it to true would fail.
        App().launcherUpdated = !c.updated;
        twlauncher::DetectLauncherUpdated();
        EXPECT_EQ(App().launcherUpdated, c.updated) << (c.release ? c.release : "(none)");
    }
    twtest::WriteFile(twlauncher::LauncherReleasePath(), "B311\r\n");
    // Replaces the older name in the file, so that the next start no longer counts as the first
    // run of this build.
    twlauncher::RecordLauncherRelease();
    EXPECT_EQ(twtest::ReadFile(twlauncher::LauncherReleasePath()), "B312\r\n");
}

}  // namespace

namespace {

// restartWithoutPlay outranks the other flags: the last row has repair set and still gets no job
// switch. Next comes reinstall, which wins over repair when both are set, and with no flag set the
// job is --play.
TEST(RestartArguments, TheRestartedWindowContinuesTheJobThePlayerStarted) {
    auto& app = twlauncher::App();
    app.options = twlauncher::LauncherOptions{};
    app.options.installDir = "/games/tw/";
    app.options.updateUrl = "http://127.0.0.1:1/play/desktop/";
    // These choices are plain yes or no values, so both appear on the command line, the refused
    // one as --no-mossling. The hand-off differs there, as it can leave a wish out.
    app.stonemarkChoice = true;
    app.mosslingChoice = false;
    const struct {
        bool repair, reinstall, withoutPlay;
        const char* job;  // nullptr: no job switch
    } cases[] = {
        {false, false, false, "--play"},
        {true, false, false, "--repair"},
        {true, true, false, "--reinstall"},
        {true, false, true, nullptr},
    };
    for (const auto& c : cases) {
        app.lastJobRepair = c.repair;
        app.lastJobReinstall = c.reinstall;
        app.restartWithoutPlay = c.withoutPlay;
        std::vector<std::string> want = {"/games/tw/Play Tamblewick.exe"};
        // The job switch belongs directly after the program path, before the folder and the
        // address, because the lists are compared in order.
        if (c.job) want.push_back(c.job);
        want.insert(want.end(), {"--install-dir", "/games/tw", "--update-url",
                                 "http://127.0.0.1:1/play/desktop/", "--stonemark",
                                 "--no-mossling"});
        EXPECT_EQ(twlauncher::RestartArguments(), want) << (c.job ? c.job : "check only");
    }
    // The last row left this set in the shared object, where it would take the job switch from
    // later restarts.
    app.restartWithoutPlay = false;
}

}  // namespace
