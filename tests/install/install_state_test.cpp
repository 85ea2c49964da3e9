/*
 * Asks an install folder which add-ons it has, which build it holds and how many bytes the add-ons
 * take, and checks the answers for whole, damaged and refused folders. Ask gathers the five
 * answers and the tests compare them with fixed ones. The flags and the build depend on the marker
 * .tw-install-manifest, the byte counts on the stamps file, so one source can fail while the other
 * still answers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "install/folder_rules.h"
#include "tests/support/installed_game.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::InstalledGame;
using twtest::TempDir;
using twtest::WriteFile;

constexpr const char* kStonemark = "TamblewickDemo\\Content\\Stonemark\\rocks.pak";
constexpr const char* kMossling = "TamblewickDemo\\Content\\Mossling\\moss.pak";
constexpr const char* kMosslingUi = "TamblewickDemo\\Content\\UI\\Data\\Custom\\Mossling\\ui.pak";

struct Answers {
    bool stonemark;
    bool mossling;
    std::string build;
    std::uint64_t stonemarkBytes;
    std::uint64_t mosslingBytes;
};

// The byte counts start at 7, so an expected 0 proves that GetAddonDiskUsage set it, even for a
// folder it refuses.
Answers Ask(const fs::path& folder) {
    Answers a{IsStonemarkInstalled(folder), IsMosslingInstalled(folder), GetInstalledBuild(folder),
              7, 7};
    GetAddonDiskUsage(folder, a.stonemarkBytes, a.mosslingBytes);
    return a;
}

// Without a usable marker the two flags differ: Stonemark answers false and Mossling true. A true
// for Mossling is therefore no proof that its files are there.
TEST(InstallationQueries, AnswerFromTheMarkerAndStampsAndNeverThrow) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        Answers want;
    };
    const Case cases[] = {
        {"no marker",
         [](const fs::path& f) { fs::create_directories(f); },
         {false, true, "", 0, 0}},
        {"base game only",
         [](const fs::path& f) { InstalledGame().WriteTo(f); },
         {false, false, "2026.12-r3", 0, 0}},
        {"both add-ons",
         [](const fs::path& f) {
             InstalledGame g;
             g.files[kStonemark] = "12345";
             g.files[kMossling] = "1234567";
             // Mossling files lie in two places and both count: 7 + 3 = 10 bytes.
             g.files[kMosslingUi] = "123";
             g.WriteTo(f);
         },
         {true, true, "2026.12-r3", 5, 10}},
        {"only the Mossling interface",
         [](const fs::path& f) {
             InstalledGame g;
             g.files[kMosslingUi] = "123";
             // Without a stamps file there are no sizes, so the bytes are 0 although the marker
             // lists the add-on.
             g.writeStamps = false;
             g.WriteTo(f);
         },
         {false, true, "2026.12-r3", 0, 0}},
        {"unreadable marker",
         [](const fs::path& f) {
             InstalledGame g;
             g.files[kStonemark] = "12345";
             g.WriteTo(f);
             // The marker alone is overwritten after a whole install, so the stamps still give 5
             // bytes for Stonemark while its flag falls to false.
             WriteFile(f / ".tw-install-manifest", "garbage\n");
         },
         {false, true, "", 5, 0}},
        {"marker is a folder",
         [](const fs::path& f) { fs::create_directories(f / ".tw-install-manifest"); },
         {false, true, "", 0, 0}},
        {"marker is a link",
         [](const fs::path& f) {
             InstalledGame g;
             g.files[kStonemark] = "12345";
             // The link leads to a valid marker, so the empty build comes from refusing the link.
             // The stamps stay in "elsewhere" and do not count for this folder.
             g.WriteTo(f / "elsewhere");
             fs::create_symlink(f / "elsewhere" / ".tw-install-manifest",
                                f / ".tw-install-manifest");
         },
         {false, true, "", 0, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::path folder = dir / "Tamblewick";
        c.make(folder);
        Answers got = Ask(folder);
        EXPECT_EQ(got.stonemark, c.want.stonemark) << c.name;
        EXPECT_EQ(got.mossling, c.want.mossling) << c.name;
        EXPECT_EQ(got.build, c.want.build) << c.name;
        EXPECT_EQ(got.stonemarkBytes, c.want.stonemarkBytes) << c.name;
        EXPECT_EQ(got.mosslingBytes, c.want.mosslingBytes) << c.name;
    }
}

TEST(InstallationQueries, RefusedFoldersGiveTheFailureAnswers) {
    TempDir dir;
    InstalledGame g;
    g.files[kStonemark] = "12345";
    g.WriteTo(dir / "real");
    fs::create_symlink(dir / "real", dir / "linked");
    // The last two paths do lead to the real game, one through a link and one through "..", and
    // are refused for the way they get there.
    for (const fs::path& folder :
         {fs::path("relative"), fs::path("/"), dir / "linked", dir / "real" / ".." / "real"}) {
        Answers got = Ask(folder);
        EXPECT_FALSE(got.stonemark) << folder;
        EXPECT_TRUE(got.mossling) << folder;
        EXPECT_EQ(got.build, "") << folder;
        EXPECT_EQ(got.stonemarkBytes, 0u) << folder;
        EXPECT_EQ(got.mosslingBytes, 0u) << folder;
    }
    EXPECT_TRUE(IsStonemarkInstalled(dir / "real"));
}

}  // namespace
