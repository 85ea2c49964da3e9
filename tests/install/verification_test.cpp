/*
 * Exercises the install check and the handling of unlisted binaries on real files in temporary
 * folders. An InstalledGame writes an install with its marker and stamps, a test changes something
 * on disk, and the returned message is compared word for word, an empty string meaning a sound
 * install. The expected answers fix how the two modes differ: the quick check accepts an
 * executable by its stamp and passes over data files, while the full check finds changed bytes in
 * both. The foreign-binary tests share one folder layout and mostly pass the marker's list in as a
 * predicate; FindForeignGameModules depends on the marker on disk instead.
 */
#include "install/verification.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <set>

#include "install/folder_rules.h"
#include "install/path_rules.h"
#include "tests/support/installed_game.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::InstalledGame;
using twtest::OnDisk;
using twtest::TempDir;
using twtest::WriteFile;

// Backslash spelling, as it appears in the expected messages. File operations go through OnDisk,
// which turns it into a path below the install folder.
constexpr const char* kExe = "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe";
constexpr const char* kWorld = "TamblewickDemo\\Data\\world.pak";

// Overwrites a file with other bytes of the same length and puts its last-write time back,
// so that its stamp still vouches for it.
void SwapBytesKeepingStamp(const fs::path& file) {
    // Read before the rewrite, which would replace the times restored below. A failed ASSERT
    // leaves only this helper, not the test that called it.
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::string bytes = twtest::ReadFile(file);
    // XOR with a nonzero constant changes each byte and keeps the length, for example 0x41 becomes
    // 0x1B, so size and time still match and only reading the contents shows the damage.
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
    WriteFile(file, bytes);
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Same length garbage with a new last-write time.
void SwapBytes(const fs::path& file) {
    std::string bytes = twtest::ReadFile(file);
    for (char& c : bytes) c = static_cast<char>(c ^ 0x33);
    WriteFile(file, bytes);
    // The access time becomes now; the write time becomes a fixed second in 2001. Leaving it to
    // the write could, on a coarse clock, repeat the time of a file written moments earlier, and
    // the stamp would still match.
    timespec times[2] = {{0, UTIME_NOW}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(VerifyInstallation, AnswersTheFirstProblemInQuickAndFullMode) {
    struct Case {
        const char* name;
        // Can flip the switches of game that decide what WriteTo leaves out; the loop has not
        // created the folder yet at this point.
        std::function<void(const fs::path& folder, InstalledGame& game)> before;  // before writing
        std::function<void(const fs::path& folder)> after;                        // after writing
        // The exact message expected from each mode, empty for a sound install. Where the two
        // differ, the quick one is the empty one.
        std::string quick;
        std::string full;
    };
    auto nothing = [](const fs::path&) {};
    auto same = [](const fs::path&, InstalledGame&) {};
    const std::string exeMissing = std::string("Missing game file: ") + kExe;
    const std::string exeDamaged = std::string("Damaged game file: ") + kExe;
    const std::string worldMissing = std::string("Missing game file: ") + kWorld;
    const std::string worldDamaged = std::string("Damaged game file: ") + kWorld;
    const std::string link = "Install path contains a link or junction.";
    const Case cases[] = {
        {"sound", same, nothing, "", ""},
        {"sound without stamps", [](const fs::path&, InstalledGame& g) { g.writeStamps = false; },
         nothing, "", ""},
        {"marker without launcher hash",
         [](const fs::path&, InstalledGame& g) { g.writeLauncherHash = false; },
         [](const fs::path& f) { WriteFile(f / "Play Tamblewick.exe", "another launcher"); }, "",
         ""},
        {"launcher missing, marker present", same,
         [](const fs::path& f) { fs::remove(f / "Play Tamblewick.exe"); },
         "Installed launcher is missing.", "Installed launcher is missing."},
        {"launcher is a folder", same,
         [](const fs::path& f) {
             // The file has to go first, since a directory cannot be created under a name a file
             // holds. The name then exists but is no regular file, which counts as missing.
             fs::remove(f / "Play Tamblewick.exe");
             fs::create_directory(f / "Play Tamblewick.exe");
         },
         "Installed launcher is missing.", "Installed launcher is missing."},
        {"no marker", same, [](const fs::path& f) { fs::remove(f / ".tw-install-manifest"); },
         "Installation is incomplete.", "Installation is incomplete."},
        {"garbled marker", same,
         [](const fs::path& f) {
             // A marker that is there but unusable asks for repair, unlike an absent one, which
             // makes the installation incomplete.
             WriteFile(f / ".tw-install-manifest", "#build\tno_underscores\n");
         },
         "Installation needs repair.", "Installation needs repair."},
        {"empty marker", same, [](const fs::path& f) { WriteFile(f / ".tw-install-manifest", ""); },
         "Installation needs repair.", "Installation needs repair."},
        {"launcher changed", same,
         [](const fs::path& f) { WriteFile(f / "Play Tamblewick.exe", "a different launcher"); },
         "Installed launcher needs repair.", "Installed launcher needs repair."},
        {"executable deleted", same, [&](const fs::path& f) { fs::remove(OnDisk(f, kExe)); },
         exeMissing, exeMissing},
        {"executable is a folder", same,
         [&](const fs::path& f) {
             // A folder in the executable's place is reported as missing, not damaged, and already
             // by the quick check.
             fs::remove(OnDisk(f, kExe));
             fs::create_directory(OnDisk(f, kExe));
         },
         exeMissing, exeMissing},
        {"data file deleted", same, [&](const fs::path& f) { fs::remove(OnDisk(f, kWorld)); }, "",
         worldMissing},
        {"executable garbage with a matching stamp", same,
         [&](const fs::path& f) { SwapBytesKeepingStamp(OnDisk(f, kExe)); }, "", exeDamaged},
        {"executable same-size garbage", same,
         [&](const fs::path& f) { SwapBytes(OnDisk(f, kExe)); }, exeDamaged, exeDamaged},
        {"data file same-size garbage", same,
         [&](const fs::path& f) { SwapBytes(OnDisk(f, kWorld)); }, "", worldDamaged},
        {"data file truncated", same, [&](const fs::path& f) { WriteFile(OnDisk(f, kWorld), "x"); },
         "", worldDamaged},
        {"settings and cache rewritten or gone", same,
         [](const fs::path& f) {
             // The new size and the deletion both pass even the full check, so files of this kind
             // must not be held to the contents they were installed with.
             WriteFile(f / "TamblewickDemo" / "appsettings.ini", "volume=11, much longer now");
             fs::remove(f / "TamblewickDemo" / "Cache" / "shaders.bin");
         },
         "", ""},
        {"folders in another letter case on disk", same,
         [](const fs::path& f) {
             // The marker still says "Bin", so on a case-sensitive file system the lookup has to
             // match folder names without regard to case.
             fs::rename(f / "TamblewickDemo" / "Bin", f / "TamblewickDemo" / "bin");
         },
         "", ""},
        {"executable folder is a link", same,
         [](const fs::path& f) {
             // The link leads to the very same intact files, so the link itself is the only thing
             // to object to. Both modes report it because the executable's path runs through it.
             fs::rename(f / "TamblewickDemo" / "Bin", f / "RealBin");
             fs::create_symlink(f / "RealBin", f / "TamblewickDemo" / "Bin");
         },
         link, link},
        {"data file is a link", same,
         [&](const fs::path& f) {
             // The contents stay right here too. Only the full check looks at data files, so the
             // quick one does not notice the link.
             fs::rename(OnDisk(f, kWorld), f / "world-elsewhere.pak");
             fs::create_symlink(f / "world-elsewhere.pak", OnDisk(f, kWorld));
         },
         "", link},
        {"data file is a FIFO", same,
         [&](const fs::path& f) {
             fs::remove(OnDisk(f, kWorld));
             // Opening a FIFO for reading normally blocks until a writer appears, so the check
             // must refuse it without such an open or this case would hang. It shares the message
             // for links.
             ASSERT_EQ(::mkfifo(OnDisk(f, kWorld).c_str(), 0600), 0);
         },
         "", link},
        {"launcher copy is a link", same,
         [](const fs::path& f) {
             fs::rename(f / "Play Tamblewick.exe", f / "launcher.real");
             fs::create_symlink(f / "launcher.real", f / "Play Tamblewick.exe");
         },
         link, link},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::path folder = dir / "Tamblewick";
        InstalledGame game;
        c.before(folder, game);
        game.WriteTo(folder);
        c.after(folder);
        // Both modes run on the same folder, quick first, so the check must leave the install as
        // it found it for the second answer to hold.
        EXPECT_EQ(VerifyInstallation(folder, false), c.quick) << c.name << " (quick)";
        EXPECT_EQ(VerifyInstallation(folder, true), c.full) << c.name << " (full)";
    }
}

// Builds the folder up step by step, which also pins the order of the checks: launcher first, then
// marker, with unsuitable paths refused by messages of their own.
TEST(VerifyInstallation, FolderProblemsBecomeTheAnswer) {
    TempDir dir;
    EXPECT_EQ(VerifyInstallation(dir.path(), true), "Installed launcher is missing.");
    // Any contents will do: without a marker the answer is about the marker, not about this file.
    WriteFile(dir / "Play Tamblewick.exe", "x");
    EXPECT_EQ(VerifyInstallation(dir.path(), false), "Installation is incomplete.");
    EXPECT_EQ(VerifyInstallation("relative/folder", false),
              "Choose an absolute local install folder.");
    EXPECT_EQ(VerifyInstallation("/", false), "Choose a folder below the drive root.");

    InstalledGame().WriteTo(dir / "real");
    fs::create_symlink(dir / "real", dir / "linked");
    EXPECT_EQ(VerifyInstallation(dir / "linked", false),
              "Install path contains a link or junction.");
    // The same folder reached directly is sound, so the answer above came from the link alone. A
    // trailing slash makes no difference either.
    EXPECT_EQ(VerifyInstallation(dir / "real", true), "");
    EXPECT_EQ(VerifyInstallation((dir / "real").string() + "/", true), "");
}

// An install whose executable folder also holds two real foreign binaries, Overlay.DLL and
// game.asi, among near misses that must be left alone.
class ForeignBinariesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstalledGame().WriteTo(folder_);
        bin_ = folder_ / "TamblewickDemo" / "Bin" / "x64";
        // The upper-case extension checks that extensions are matched without regard to case.
        WriteFile(bin_ / "Overlay.DLL", "overlay");
        WriteFile(bin_ / "game.asi", "hook");
        WriteFile(bin_ / "readme.txt", "read me");
        // The near misses from here on each fail one condition: in a subfolder, outside the
        // executable folder, a link, or a directory with a binary's name.
        WriteFile(bin_ / "plugins" / "inner.dll", "inner");
        WriteFile(folder_ / "elsewhere.dll", "elsewhere");
        fs::create_symlink(folder_ / "elsewhere.dll", bin_ / "linked.dll");
        fs::create_directory(bin_ / "folder.dll");
    }
    // Whether the marker lists a folded path.
    static bool ListedByMarker(std::string_view key) {
        // Built once, on the first call. The paths are folded because the functions under test ask
        // with folded keys, and std::less<> lets a string_view be looked up without making a
        // string.
        static const std::set<std::string, std::less<>> listed = [] {
            std::set<std::string, std::less<>> s;
            for (const auto& [path, bytes] : InstalledGame().files) s.insert(FoldAscii(path));
            return s;
        }();
        return listed.count(key) > 0;
    }
    TempDir dir_;
    fs::path folder_ = dir_ / "Tamblewick";
    fs::path bin_;
};

TEST_F(ForeignBinariesTest, ListsUnlistedBinariesOfTheExecutableFolderOnly) {
    std::vector<std::string> asked;
    auto found = ListForeignBinaries(folder_, [&](std::string_view key) {
        asked.emplace_back(key);
        return ListedByMarker(key);
    });
    // Directory order is unspecified, so the result is sorted before comparing; capital O sorts
    // before small g.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{bin_ / "Overlay.DLL", bin_ / "game.asi"}));
    for (const auto& key : asked) {
        // Keys are relative to the install folder, with backslashes and in folded case. A
        // predicate that compares other spellings would take listed files for foreign ones.
        EXPECT_EQ(key.rfind("tamblewickdemo\\bin\\x64\\", 0), 0u) << key;
        EXPECT_EQ(key, FoldAscii(key)) << key;
    }
    // Proves that the loop above had keys to check and that Overlay.DLL was asked for in folded
    // form.
    EXPECT_TRUE(std::count(asked.begin(), asked.end(), "tamblewickdemo\\bin\\x64\\overlay.dll"));

    // If the trailing slash shifted the relative keys, listed libraries would no longer match and
    // the count would rise above two.
    EXPECT_EQ(ListForeignBinaries(folder_.string() + "/", ListedByMarker).size(), 2u);
    EXPECT_TRUE(ListForeignBinaries(dir_ / "missing", ListedByMarker).empty());
}

TEST_F(ForeignBinariesTest, FindForeignGameModulesNamesWhatTheMarkerDoesNotList) {
    auto names = FindForeignGameModules(folder_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Overlay.DLL", "game.asi"}));

    // Without a marker nothing can be told apart as foreign, so the answer is empty rather than a
    // list of the game's own libraries.
    fs::remove(folder_ / ".tw-install-manifest");
    EXPECT_TRUE(FindForeignGameModules(folder_).empty());
    EXPECT_TRUE(FindForeignGameModules("relative").empty());
}

TEST_F(ForeignBinariesTest, MoveAsideKeepsTheRelativePathAndReplacesAnOldCopy) {
    fs::path old = folder_ / ".tw-old-files" / "TamblewickDemo" / "Bin" / "x64";
    // Occupies the destination, so the move has to replace a file that is already there.
    WriteFile(old / "game.asi", "an older hook");
    MoveForeignBinariesAside(folder_, ListedByMarker);
    EXPECT_EQ(twtest::ReadFile(old / "game.asi"), "hook");
    EXPECT_EQ(twtest::ReadFile(old / "Overlay.DLL"), "overlay");
    EXPECT_FALSE(fs::exists(bin_ / "game.asi"));
    EXPECT_FALSE(fs::exists(bin_ / "Overlay.DLL"));
    // Listed files, other files, subfolders and links stay.
    EXPECT_TRUE(fs::exists(bin_ / "d3dx9_42.dll"));
    EXPECT_TRUE(fs::exists(bin_ / "readme.txt"));
    EXPECT_TRUE(fs::exists(bin_ / "plugins" / "inner.dll"));
    // Tests the link itself; fs::exists would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(bin_ / "linked.dll"));
    // Moving the files aside leaves a sound install, with the new folder of old files causing no
    // complaint.
    EXPECT_EQ(VerifyInstallation(folder_, true), "");
    EXPECT_TRUE(FindForeignGameModules(folder_).empty());
}

TEST_F(ForeignBinariesTest, MoveAsideNeverWritesThroughALink) {
    fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    // The destination folder is now a link leading out of the install; following it would put
    // files in a place the install does not own.
    fs::create_symlink(outside, folder_ / ".tw-old-files");
    MoveForeignBinariesAside(folder_, ListedByMarker);
    // The binary stays where it was: with no acceptable destination, nothing is moved or deleted.
    EXPECT_TRUE(fs::exists(bin_ / "game.asi"));
    EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
