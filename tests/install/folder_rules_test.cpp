/*
 * These tests run the install folder checks against a real temporary tree and compare the exact
 * text of each refusal. The fixture builds the same small tree for each test (a folder, a link to
 * it, a dangling link, a fifo and a plain file), so a case only names the element it wants on its
 * path. Conditions that such a tree cannot offer, a network mount or a folder whose attributes
 * cannot be read, come from twplatform hooks. ErrorOf gives an empty string when nothing was
 * refused, which lets accepted and refused cases share one table.
 */
#include "install/folder_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

#include "platform/fs.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::ErrorOf;
using twtest::TempDir;
using twtest::WriteFile;

constexpr const char* kNotAbsolute = "Choose an absolute local install folder.";
constexpr const char* kTraversal = "Install folder cannot contain parent traversal.";
constexpr const char* kBelowRoot = "Choose a folder below the drive root.";
constexpr const char* kLink = "Install path contains a link or junction.";
constexpr const char* kInspect = "Cannot inspect install path.";

class FolderRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary folder itself may be reached through a link on some systems.
        root_ = fs::canonical(dir_.path());
        fs::create_directories(root_ / "real");
        fs::create_symlink(root_ / "real", root_ / "via");
        // The target is never created, so this element exists as a link but leads nowhere.
        fs::create_symlink(root_ / "nowhere", root_ / "dangling");
        // A fifo is neither a file nor a folder. The path checks refuse it with the same text as a
        // link.
        ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
        WriteFile(root_ / "file", "x");
    }
    // Empty hooks end any override. The network mount test leaves its hook set, and that lambda
    // reads root_ of a fixture that is gone once the test ends.
    void TearDown() override {
        twplatform::SetStatfsHook({});
        twplatform::SetFsFaultHook({});
    }
    TempDir dir_;
    // Link-free form of the temporary folder. Expected results are built from it, since an
    // accepted folder comes back with the links above it resolved.
    fs::path root_;
};

// Inputs that break two rules fix the order of the checks: "../Tw" is both relative and a
// traversal, and has to be reported as not absolute.
TEST_F(FolderRulesTest, NormalizeInstallFolderRefusesAndNormalisesInOrder) {
    const std::string r = root_.string();
    const struct {
        std::string folder;
        std::string error;       // "" when accepted
        std::string normalised;  // what comes back when accepted
    } cases[] = {
        {"", kNotAbsolute, ""},
        {"Games/Tw", kNotAbsolute, ""},
        {"./Tw", kNotAbsolute, ""},
        {"C:\\Games\\Tw", kNotAbsolute, ""},
        {"C:/Games/Tw", kNotAbsolute, ""},
        {"../Tw", kNotAbsolute, ""},
        {"/", kBelowRoot, ""},
        {"//", kBelowRoot, ""},
        {"/.", kBelowRoot, ""},
        {"/./", kBelowRoot, ""},
        {r + "/a/../b", kTraversal, ""},  // refused although it would normalise
        {r + "/..", kTraversal, ""},
        {"/../" + r, kTraversal, ""},
        {r + "/Games/Tw", "", r + "/Games/Tw"},  // missing folders are fine
        {r + "//Games/./Tw/", "", r + "/Games/Tw"},
        {r + "/via/Tw", "", r + "/real/Tw"},  // links above the named folder are resolved once
        {r + "/via/new/Tw", "", r + "/real/new/Tw"},
        {r + "/via", kLink, ""},  // the named folder itself is a link
        {r + "/fifo", kLink, ""},
        {r + "/fifo/Tw", kLink, ""},
        {r + "/dangling/Tw", kLink, ""},
        {r + "/file/Tw", "", r + "/file/Tw"},  // refused later, when it cannot be created
    };
    for (const auto& c : cases) {
        std::optional<fs::path> got;
        std::string error = ErrorOf([&] { got = NormalizeInstallFolder(c.folder); });
        EXPECT_EQ(error, c.error) << "folder " << c.folder;
        // got is still empty if the call threw against expectation. The comparison above has then
        // reported it, and reading got would be undefined.
        if (c.error.empty() && got) {
            EXPECT_EQ(got->string(), c.normalised) << "folder " << c.folder;
        }
    }
}

TEST_F(FolderRulesTest, NetworkMountIsNotALocalFolder) {
    fs::path folder = root_ / "Games" / "Tw";
    // Only root_ answers as a network mount. Neither Games nor Tw is created, so the refusal has
    // to come from the answer for a folder above the named one.
    twplatform::SetStatfsHook([&](const fs::path& p) -> std::optional<long> {
        if (p == root_) return 0xFF534D42;  // CIFS
        return std::nullopt;
    });
    EXPECT_EQ(ErrorOf([&] { NormalizeInstallFolder(folder); }), kNotAbsolute);
    // Detection answers false here and does not throw; an exception would fail the test, as
    // ErrorOf is not around this call.
    EXPECT_FALSE(DetectInstallation(folder));
    // Relative and traversal texts still come first.
    EXPECT_EQ(ErrorOf([&] { NormalizeInstallFolder(folder / ".." / "x"); }), kTraversal);
}

// Unlike NormalizeInstallFolder, which resolves links above the named folder, EnsureNoLinks
// refuses a link at any level: via/Games fails here, while via/Tw is accepted there as real/Tw. It
// does not ask for an absolute path, and a device such as /dev/null is refused like a link.
TEST_F(FolderRulesTest, EnsureNoLinksWalksUpToTheRoot) {
    fs::create_directories(root_ / "real" / "Games");
    fs::create_symlink(root_ / "real" / "Games", root_ / "real" / "GamesLink");
    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {root_ / "real" / "Games" / "Tw" / "TamblewickDemo", ""},
        {root_ / "real" / "GamesLink", kLink},
        {root_ / "real" / "GamesLink" / "Tw" / "TamblewickDemo", kLink},  // Tw does not exist
        {root_ / "via" / "Games", kLink},
        {root_ / "dangling", kLink},
        {root_ / "fifo", kLink},
        {root_ / "file" / "below", ""},  // a missing element is allowed
        {"/dev/null", kLink},
        {"relative/path", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { EnsureNoLinks(c.path); }), c.error) << c.path;
    }
    // One tester over all of them, twice (the second round from folders it found sound),
    // gives the same answers.
    LinkTester links;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            twplatform::PathAttributes attributes;
            EXPECT_EQ(ErrorOf([&] { links.Test(c.path, attributes); }), c.error) << c.path;
        }
    }

    fs::path blocked = root_ / "real" / "Games";
    // The hook returns the errno to fail with, or 0 to let the call through. Only the attributes
    // of this one folder fail, and both calls name a child that does not exist, so an unreadable
    // parent must not pass for a missing one.
    twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path& p) {
        return op == twplatform::FsOp::Attributes && p == blocked ? EACCES : 0;
    });
    EXPECT_EQ(ErrorOf([&] { EnsureNoLinks(blocked / "Tw"); }), kInspect);
    EXPECT_EQ(ErrorOf([&] { NormalizeInstallFolder(blocked / "Tw"); }), kInspect);
}

// Missing parents are created along with the folder, and a second call on the same folder
// succeeds. A plain file in the way fails with one text, whether it is a parent or the folder
// itself.
TEST_F(FolderRulesTest, CreateInstallFolder) {
    fs::path folder = root_ / "real" / "a" / "b" / "Tw";
    EXPECT_EQ(ErrorOf([&] { CreateInstallFolder(folder); }), "");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ErrorOf([&] { CreateInstallFolder(folder); }), "");  // already there
    EXPECT_EQ(ErrorOf([&] { CreateInstallFolder(root_ / "file" / "Tw"); }),
              "Cannot create install folder.");
    EXPECT_EQ(ErrorOf([&] { CreateInstallFolder(root_ / "file"); }),
              "Cannot create install folder.");
    EXPECT_EQ(ErrorOf([&] { CreateInstallFolder(root_ / "via" / "Tw"); }), kLink);
    // Had the link been followed, the new folder would have appeared here, so this shows that the
    // refusal comes before anything is created.
    EXPECT_FALSE(fs::exists(root_ / "real" / "Tw"));
}

TEST_F(FolderRulesTest, DefaultInstallFolderIsBelowTheDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. The
    // optional also keeps an unset variable apart from an empty one, so that the restore below is
    // exact.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    EXPECT_EQ(DefaultInstallFolder(), root_ / "data" / "TamblewickLodestar");
    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// The routines differ in how they treat links. IsPlainFile throws for a link or fifo on the path
// and returns false for a folder or a missing file, while IsPlainDirectory and GetFileFacts return
// false for a link as well.
TEST_F(FolderRulesTest, FileRoutines) {
    fs::create_directories(root_ / "real" / "dir");
    WriteFile(root_ / "real" / "five", "12345");

    EXPECT_TRUE(IsPlainFile(root_ / "real" / "five"));
    EXPECT_FALSE(IsPlainFile(root_ / "real" / "dir"));
    EXPECT_FALSE(IsPlainFile(root_ / "real" / "missing"));
    EXPECT_EQ(ErrorOf([&] { IsPlainFile(root_ / "via" / "five"); }), kLink);
    EXPECT_EQ(ErrorOf([&] { IsPlainFile(root_ / "fifo"); }), kLink);

    EXPECT_TRUE(IsPlainDirectory(root_ / "real" / "dir"));
    EXPECT_FALSE(IsPlainDirectory(root_ / "via"));
    EXPECT_FALSE(IsPlainDirectory(root_ / "real" / "five"));
    EXPECT_FALSE(IsPlainDirectory(root_ / "real" / "missing"));

    EXPECT_EQ(GetInstalledFileSize(root_ / "real" / "five"), 5u);
    EXPECT_EQ(ErrorOf([&] { GetInstalledFileSize(root_ / "real" / "missing"); }),
              "Cannot inspect an installed file.");

    std::uint64_t size = 0, lastWrite = 0;
    EXPECT_TRUE(GetFileFacts(root_ / "real" / "five", size, lastWrite));
    EXPECT_EQ(size, 5u);
    EXPECT_GT(lastWrite, 116444736000000000ULL);
    for (const char* name : {"real/dir", "real/missing", "via", "fifo", "dangling"}) {
        EXPECT_FALSE(GetFileFacts(root_ / name, size, lastWrite)) << name;
    }
}

// The tree holds a link to a folder outside it and a fifo. Both have to go as entries of the tree,
// without the link's target being entered.
TEST_F(FolderRulesTest, RemoveTreeQuietlyNeverFollowsLinks) {
    fs::path outside = root_ / "real" / "outside";
    WriteFile(outside / "keep.txt", "keep");
    fs::path tree = root_ / "real" / "tree";
    WriteFile(tree / "a" / "b" / "c.txt", "c");
    fs::create_symlink(outside, tree / "a" / "to-outside");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    RemoveTreeQuietly(tree);
    // symlink_status does not follow links, so a dangling link left at this path would still count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(twtest::ReadFile(outside / "keep.txt"), "keep");

    // Despite the name, a link given as the tree itself raises an error. A missing tree passes
    // without one.
    EXPECT_EQ(ErrorOf([&] { RemoveTreeQuietly(root_ / "via"); }), kLink);
    EXPECT_TRUE(fs::exists(root_ / "real"));
    EXPECT_EQ(ErrorOf([&] { RemoveTreeQuietly(root_ / "real" / "missing"); }), "");
}

TEST_F(FolderRulesTest, DetectInstallation) {
    struct Case {
        const char* name;
        // Fills a new, empty folder with the signs that the case is about.
        std::function<void(const fs::path&)> make;
        bool want;
    };
    const Case cases[] = {
        {"empty folder", [](const fs::path&) {}, false},
        {"empty game folder",
         [](const fs::path& f) { fs::create_directories(f / "TamblewickDemo"); }, true},
        {"launcher copy", [](const fs::path& f) { WriteFile(f / "Play Tamblewick.exe", "x"); },
         true},
        {"marker", [](const fs::path& f) { WriteFile(f / ".tw-install-manifest", "x"); }, true},
        {"game executable",
         [](const fs::path& f) {
             WriteFile(f / "TamblewickDemo" / "Bin" / "x64" / "TamblewickLodestar.exe", "x");
         },
         true},
        {"launcher copy is a folder",
         [](const fs::path& f) { fs::create_directories(f / "Play Tamblewick.exe"); }, false},
        {"launcher copy is a link",
         [&](const fs::path& f) {
             WriteFile(root_ / "real" / "elsewhere.exe", "x");
             fs::create_symlink(root_ / "real" / "elsewhere.exe", f / "Play Tamblewick.exe");
             // This folder alone would give true, as in the "empty game folder" case, so the
             // linked launcher copy has to outweigh it.
             fs::create_directories(f / "TamblewickDemo");
         },
         false},
        {"game folder is a link",
         [&](const fs::path& f) {
             fs::create_directories(root_ / "real" / "game");
             fs::create_symlink(root_ / "real" / "game", f / "TamblewickDemo");
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder (install0, install1 and so on), so signs left by one
        // cannot affect the next.
        fs::path folder = root_ / ("install" + std::to_string(n++));
        fs::create_directories(folder);
        c.make(folder);
        EXPECT_EQ(DetectInstallation(folder), c.want) << c.name;
    }
    fs::create_directories(root_ / "real" / "linked" / "TamblewickDemo");
    fs::create_symlink(root_ / "real" / "linked", root_ / "linked-install");
    EXPECT_FALSE(DetectInstallation(root_ / "linked-install"));  // the folder itself is a link
    EXPECT_FALSE(DetectInstallation(root_ / "missing"));
    // Folders that NormalizeInstallFolder refuses give false here, not an error.
    EXPECT_FALSE(DetectInstallation("relative"));
    EXPECT_FALSE(DetectInstallation("/"));
}

}  // namespace
