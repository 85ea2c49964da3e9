#include "platform/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <cerrno>

#include "platform/dir_list.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace twplatform;
using twtest::TempDir;
using twtest::WriteFile;

TEST(WindowsErrorFromErrno, MapsTheNumbersTheTextsShow) {
    const struct {
        int err;
        int want;
    } cases[] = {
        {0, 0},        {ENOENT, 2},    {ENOTDIR, 3},  {EACCES, 5},
        {EPERM, 5},    {EROFS, 5},     {ETXTBSY, 32}, {EBUSY, 32},
        {ENOSPC, 112}, {EDQUOT, 112},  {EEXIST, 183}, {ENOTEMPTY, 145},
        {EXDEV, 17},   {ENOMEM, 1450}, {ELOOP, 1921}, {EHOSTDOWN, 31},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsErrorFromErrno(c.err), c.want) << c.err;
}

TEST(PathAttributes, TellsFoldersFilesAndLinkLikeEntries) {
    TempDir dir;
    WriteFile(dir / "file", "12345");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "folder", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = (dir / "sock").string();
    ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
    sockPath.copy(addr.sun_path, sockPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    const struct {
        const char* name;
        bool directory;
        bool link;
    } cases[] = {
        {"file", false, false},    {"folder", true, false}, {"link", false, true},
        {"dangling", false, true}, {"fifo", false, true},   {"sock", false, true},
    };
    for (const auto& c : cases) {
        PathAttributes a;
        ASSERT_EQ(GetPathAttributes(dir / c.name, a), 0) << c.name;
        EXPECT_EQ(a.directory, c.directory) << c.name;
        EXPECT_EQ(a.link, c.link) << c.name;
    }
    PathAttributes dev;
    ASSERT_EQ(GetPathAttributes("/dev/null", dev), 0);
    EXPECT_TRUE(dev.link);

    PathAttributes file;
    ASSERT_EQ(GetPathAttributes(dir / "file", file), 0);
    EXPECT_EQ(file.size, 5u);
    struct stat st;
    ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
    EXPECT_EQ(file.lastWrite,
              116444736000000000ULL + st.st_mtim.tv_sec * 10000000ULL + st.st_mtim.tv_nsec / 100);

    PathAttributes missing;
    EXPECT_EQ(GetPathAttributes(dir / "missing", missing), kErrorFileNotFound);
    EXPECT_EQ(GetPathAttributes(dir / "file" / "below", missing), kErrorPathNotFound);

    // A listing tells the same kinds, with or without reading each entry's attributes.
    for (const DirFacts wanted : {DirFacts::Full, DirFacts::KindOnly}) {
        std::map<std::string, DirEntryFacts> listed;
        const DirListing listing = ListDirectory(
            dir.path(), [&](const DirEntryFacts& entry) { listed[entry.name] = entry; }, wanted);
        EXPECT_EQ(listing.startError, 0);
        EXPECT_EQ(listing.stopError, 0);
        ASSERT_EQ(listed.size(), std::size(cases));
        for (const auto& c : cases) {
            EXPECT_EQ(listed[c.name].directory, c.directory) << c.name;
            EXPECT_EQ(listed[c.name].link, c.link) << c.name;
        }
        const DirEntryFacts& entry = listed["file"];
        EXPECT_EQ(entry.factsKnown, wanted == DirFacts::Full);
        EXPECT_EQ(entry.size, wanted == DirFacts::Full ? 5u : 0u);
        EXPECT_EQ(entry.lastWrite, wanted == DirFacts::Full ? file.lastWrite : 0u);
    }
    ::close(sock);
}

TEST(GetPathAttributes, RetriesOnlyTheOutOfResourcesErrors) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    std::atomic<int> calls{0};
    int failures = 0;
    int failWith = 0;
    ScopedFsFaultHook hook([&](FsOp op, const fs::path&) {
        if (op != FsOp::Attributes) return 0;
        return ++calls <= failures ? failWith : 0;
    });
    PathAttributes a;

    failures = 2, failWith = ENOMEM, calls = 0;
    EXPECT_EQ(GetPathAttributes(dir / "file", a), 0);
    EXPECT_EQ(calls, 3);

    failures = 100, failWith = ENOMEM, calls = 0;
    EXPECT_EQ(GetPathAttributes(dir / "file", a), kErrorNoSystemResources);
    EXPECT_EQ(calls, 6);

    failures = 100, failWith = EACCES, calls = 0;
    EXPECT_EQ(GetPathAttributes(dir / "file", a), kErrorAccessDenied);
    EXPECT_EQ(calls, 1);

    failures = 100, failWith = ENOMEM, calls = 0;
    EXPECT_EQ(ReadPathAttributes(dir / "file", a), kErrorNoSystemResources);
    EXPECT_EQ(calls, 1);
}

TEST(OpenFile, RefusesLinksFifosDevicesAndFoldersWithoutBlocking) {
    TempDir dir;
    WriteFile(dir / "file", "data");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        fs::path path;
        OpenMode mode;
        int want;
    } cases[] = {
        {dir / "file", OpenMode::Read, 0},
        {dir / "file", OpenMode::WriteExisting, 0},
        {dir / "link", OpenMode::Read, kErrorCantResolveFilename},
        {dir / "fifo", OpenMode::Read, kErrorAccessDenied},
        {dir / "fifo", OpenMode::WriteExisting, kErrorNotReady},  // no reader: ENXIO at once
        {"/dev/zero", OpenMode::Read, kErrorAccessDenied},
        {dir / "folder", OpenMode::Read, kErrorAccessDenied},
        {dir / "missing", OpenMode::Read, kErrorFileNotFound},
        {dir / "missing", OpenMode::WriteExisting, kErrorFileNotFound},
        {dir / "file", OpenMode::CreateNew, kErrorAlreadyExists},
    };
    for (const auto& c : cases) {
        int err = -1;
        FileHandle f = OpenFile(c.path, c.mode, err);
        EXPECT_EQ(err, c.want) << c.path;
        EXPECT_EQ(f.valid(), c.want == 0) << c.path;
    }

    int err = -1;
    FileHandle f = OpenFile(dir / "file", OpenMode::Read, err);
    std::uint64_t size = 0;
    EXPECT_EQ(GetFileSize(f, size), 0);
    EXPECT_EQ(size, 4u);
    char buf[16];
    auto got = ReadSome(f, buf, sizeof buf, err);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(buf, *got), "data");
    EXPECT_EQ(ReadSome(f, buf, sizeof buf, err), std::optional<std::size_t>(0));

    FileHandle w = OpenFile(dir / "new", OpenMode::CreateNew, err);
    ASSERT_TRUE(w.valid());
    EXPECT_EQ(WriteAll(w, "hello", 5), 0);
    EXPECT_EQ(SyncFile(w), 0);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(twtest::ReadFile(dir / "new"), "hello");
    FileHandle t = OpenFile(dir / "new", OpenMode::CreateAlways, err);
    ASSERT_TRUE(t.valid());
    t.Close();
    EXPECT_EQ(twtest::ReadFile(dir / "new"), "");
}

TEST(OpenFile, InjectedFaultsUseTheMapping) {
    TempDir dir;
    WriteFile(dir / "file", "data");
    ScopedFsFaultHook hook(
        [](FsOp op, const fs::path&) { return op == FsOp::OpenWrite ? ETXTBSY : 0; });
    int err = 0;
    EXPECT_FALSE(OpenFile(dir / "file", OpenMode::WriteExisting, err).valid());
    EXPECT_EQ(err, kErrorSharingViolation);
    EXPECT_TRUE(OpenFile(dir / "file", OpenMode::Read, err).valid());
}

TEST(MovePath, ReplacesOnlyWhenAsked) {
    TempDir dir;
    WriteFile(dir / "a", "new");
    WriteFile(dir / "b", "old");
    EXPECT_EQ(MovePath(dir / "a", dir / "b", kMoveWriteThrough), kErrorAlreadyExists);
    EXPECT_EQ(twtest::ReadFile(dir / "b"), "old");
    EXPECT_EQ(MovePath(dir / "a", dir / "b", kMoveReplaceExisting | kMoveWriteThrough), 0);
    EXPECT_EQ(twtest::ReadFile(dir / "b"), "new");
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(MovePath(dir / "b", dir / "c", kMoveWriteThrough), 0);
    EXPECT_EQ(twtest::ReadFile(dir / "c"), "new");
    EXPECT_EQ(MovePath(dir / "missing", dir / "d", 0), kErrorFileNotFound);
}

TEST(ResolveListedPath, UsesExistingLetterCaseAndKeepsTheListedCaseBelowMissingParts) {
    TempDir dir;
    fs::create_directories(dir / "TamblewickDemo" / "Bin" / "x64");
    WriteFile(dir / "TamblewickDemo" / "Bin" / "x64" / "Game.EXE", "x");
    const struct {
        const char* listed;
        fs::path want;
    } cases[] = {
        {"TamblewickDemo\\Bin\\x64\\Game.EXE", dir / "TamblewickDemo/Bin/x64/Game.EXE"},
        {"tamblewickdemo\\bin\\X64\\game.exe", dir / "TamblewickDemo/Bin/x64/Game.EXE"},
        {"TAMBLEWICKDEMO\\Data\\New\\a.txt", dir / "TamblewickDemo/Data/New/a.txt"},
        {"tamblewickdemo\\bin\\missing.dll", dir / "TamblewickDemo/Bin/missing.dll"},
        {"Other", dir / "Other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveListedPath(dir.path(), c.listed), c.want) << c.listed;

    // One resolver over the whole list, in an order that reuses and changes the cached folder,
    // answers the same; its folder-only answer keeps the last component as listed.
    ListedPathResolver resolver(dir.path());
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(resolver.Resolve(c.listed), c.want) << c.listed;
            EXPECT_EQ(resolver.Resolve(c.listed), c.want) << c.listed;
        }
    }
    EXPECT_EQ(resolver.ResolveFolder("tamblewickdemo\\bin\\X64\\game.exe"),
              dir / "TamblewickDemo/Bin/x64/game.exe");
    EXPECT_EQ(resolver.ResolveFolder("TamblewickDemo\\Bin\\x64\\Game.EXE"),
              dir / "TamblewickDemo/Bin/x64/Game.EXE");
    EXPECT_EQ(resolver.ResolveFolder("Other"), dir / "Other");

    // Two names that differ only in case: the exact one wins, else the first in byte order.
    fs::create_directory(dir / "dup");
    WriteFile(dir / "dup" / "abc", "1");
    WriteFile(dir / "dup" / "ABC", "2");
    EXPECT_EQ(ResolveListedPath(dir.path(), "dup\\abc"), dir / "dup/abc");
    EXPECT_EQ(ResolveListedPath(dir.path(), "dup\\Abc"), dir / "dup/ABC");
}

TEST(NetworkFileSystem, StatfsHookFakesANetworkMount) {
    TempDir dir;
    EXPECT_FALSE(IsOnNetworkFileSystem(dir / "a" / "b"));
    fs::path seen;
    SetStatfsHook([&](const fs::path& p) -> std::optional<long> {
        seen = p;
        return 0x6969;  // NFS
    });
    EXPECT_TRUE(IsOnNetworkFileSystem(dir / "a" / "b"));
    EXPECT_EQ(seen, dir.path());  // the deepest existing part is what is asked about
    SetStatfsHook([](const fs::path&) -> std::optional<long> { return 0xEF53; });  // ext4
    EXPECT_FALSE(IsOnNetworkFileSystem(dir.path()));
    SetStatfsHook({});
}

TEST(ResolveExistingPrefix, ResolvesLinksInTheExistingPartOnly) {
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real", dir / "via");
    EXPECT_EQ(ResolveExistingPrefix(dir / "via" / "new" / "deeper"),
              dir / "real" / "new" / "deeper");
    EXPECT_EQ(ResolveExistingPrefix(dir / "real"), dir / "real");
}

TEST(FileSystem, FreeSpaceAndListing) {
    TempDir dir;
    auto free = FreeDiskSpace(dir / "not" / "there");
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);

    WriteFile(dir / "x", "1");
    fs::create_directory(dir / "y");
    std::vector<std::string> names;
    EXPECT_EQ(ListDirectory(dir.path(), names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    fs::create_symlink(dir / "y", dir / "ylink");
    EXPECT_NE(ListDirectory(dir / "ylink", names), 0);
    EXPECT_EQ(ListDirectory(dir / "missing", names), kErrorFileNotFound);

    EXPECT_EQ(CreateDirectories(dir / "p" / "q" / "r"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "p" / "q" / "r"));
    EXPECT_EQ(CreateDirectories(dir / "x" / "sub"), kErrorPathNotFound);
    EXPECT_EQ(RemoveDirectory(dir / "p"), kErrorDirNotEmpty);

    ::chmod((dir / "x").c_str(), 0444);
    PathAttributes a;
    ASSERT_EQ(GetPathAttributes(dir / "x", a), 0);
    EXPECT_TRUE(a.readOnly);
    EXPECT_EQ(ClearReadOnly(dir / "x"), 0);
    ASSERT_EQ(GetPathAttributes(dir / "x", a), 0);
    EXPECT_FALSE(a.readOnly);
}

}  // namespace
