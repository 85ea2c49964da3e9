#include "install/file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "install/folder_rules.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using twlauncher::HashFile;
using twtest::ErrorOf;
using twtest::TempDir;
using twtest::WriteFile;

TEST(HashFile, DigestsOfKnownContents) {
    TempDir dir;
    WriteFile(dir / "empty", "");
    WriteFile(dir / "abc", "abc");
    // Longer than two read blocks, with a part block at the end.
    std::string big(2 * 1048576 + 12345, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
    WriteFile(dir / "big", big);
    EXPECT_EQ(HashFile(dir / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HashFile(dir / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(HashFile(dir / "big"), twplatform::Sha256Hex(big));
    // Every size around the ends of the read blocks: reads stop at the file's end, whether
    // the last block is full or short.
    for (std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{65535},
                             std::size_t{65536}, std::size_t{65537}, std::size_t{1048575},
                             std::size_t{1048576}, std::size_t{1048577}, std::size_t{2097152}}) {
        const std::string bytes = big.substr(0, size);
        WriteFile(dir / "sized", bytes);
        EXPECT_EQ(HashFile(dir / "sized"), twplatform::Sha256Hex(bytes)) << size;
        EXPECT_EQ(twlauncher::HashTestedFile(dir / "sized", true), twplatform::Sha256Hex(bytes))
            << size << " (reads overlapped)";
    }
}

TEST(HashFile, RefusesLinksFifosAndDevicesWithoutBlocking) {
    TempDir dir;
    WriteFile(dir / "real", "abc");
    fs::create_symlink(dir / "real", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const struct {
        fs::path path;
        const char* error;
    } cases[] = {
        {dir / "link", "Install path contains a link or junction."},
        {dir / "fifo", "Install path contains a link or junction."},
        {"/dev/zero", "Install path contains a link or junction."},
        {dir / "folder", "Cannot read an installed file."},
        {dir / "missing", "Cannot read an installed file."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { HashFile(c.path); }), c.error) << c.path;
}

// The pool's check opens each file without an attribute read of its own: it must still give
// HashFile's texts, find a file listed in another letter case, and leave a file of another
// size unread.
TEST(CheckListedFile, GivesTheTextsOfHashFileAndTheFactsOfTheOpenedFile) {
    TempDir dir;
    fs::create_directories(dir / "Game" / "Data");
    WriteFile(dir / "Game" / "Data" / "real.bin", "abc");
    WriteFile(dir / "Game" / "Data" / "Mixed.BIN", "abcd");
    fs::create_symlink(dir / "Game" / "Data" / "real.bin", dir / "Game" / "Data" / "link.bin");
    ASSERT_EQ(::mkfifo((dir / "Game" / "Data" / "fifo.bin").c_str(), 0600), 0);
    fs::create_directory(dir / "Game" / "Data" / "folder.bin");
    fs::create_directory(dir / "Game" / "Linked");
    fs::create_symlink(dir / "Game" / "Linked", dir / "Game" / "Other");
    WriteFile(dir / "Game" / "Linked" / "inside.bin", "abc");

    const struct {
        const char* listed;
        const char* error;
    } failures[] = {
        {"Game\\Data\\link.bin", "Install path contains a link or junction."},
        {"Game\\Data\\fifo.bin", "Install path contains a link or junction."},
        {"Game\\Other\\inside.bin", "Install path contains a link or junction."},
        {"Game\\Data\\folder.bin", "Cannot read an installed file."},
        {"Game\\Data\\missing.bin", "Cannot read an installed file."},
    };
    for (const auto& c : failures) {
        twplatform::ListedPathResolver resolver(dir.path());
        twlauncher::LinkTester links;
        EXPECT_EQ(ErrorOf([&] { twlauncher::CheckListedFile(resolver, c.listed, 3, links); }),
                  c.error)
            << c.listed;
    }

    twplatform::ListedPathResolver resolver(dir.path());
    twlauncher::LinkTester links;
    std::uint64_t size = 0, lastWrite = 0;
    ASSERT_TRUE(twlauncher::GetFileFacts(dir / "Game" / "Data" / "Mixed.BIN", size, lastWrite));
    const twlauncher::CheckedFile found =
        twlauncher::CheckListedFile(resolver, "game\\DATA\\mixed.bin", 4, links);
    EXPECT_TRUE(found.sizeMatches);
    EXPECT_EQ(found.sha256, twplatform::Sha256Hex("abcd"));
    EXPECT_EQ(found.size, size);
    EXPECT_EQ(found.lastWrite, lastWrite);

    // Another size: not read (a fault on every read would show), but its facts are told.
    twplatform::ScopedFsFaultHook hook([](twplatform::FsOp op, const fs::path&) {
        return op == twplatform::FsOp::Read ? EIO : 0;
    });
    const twlauncher::CheckedFile other =
        twlauncher::CheckListedFile(resolver, "Game\\Data\\real.bin", 4, links);
    EXPECT_FALSE(other.sizeMatches);
    EXPECT_TRUE(other.sha256.empty());
    EXPECT_EQ(other.size, 3u);
}

// A pool's thread reads each large file ahead into the one set of blocks it keeps: every
// file, longer or shorter than the one before, gets its own hash, and a file whose read fails
// gives the hash's text and leaves the blocks fit for the next.
TEST(CheckListedFile, LargeFilesReadAheadIntoTheBlocksAThreadKeeps) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"a.pak", 6 * 1048576 + 123}, {"b.pak", 4 * 1048576}, {"c.pak", 5 * 1048576 - 1}};
    std::vector<std::string> contents;
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::string bytes(files[k].second, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * (k + 3) + i / 4093);
        WriteFile(dir / files[k].first, bytes);
        contents.push_back(std::move(bytes));
    }
    twplatform::ListedPathResolver resolver(dir.path());
    twlauncher::LinkTester links;
    twlauncher::ReadAheadBlocks kept;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            const twlauncher::CheckedFile checked = twlauncher::CheckListedFile(
                resolver, files[k].first, files[k].second, links, &kept);
            EXPECT_TRUE(checked.sizeMatches);
            EXPECT_EQ(checked.sha256, twplatform::Sha256Hex(contents[k])) << files[k].first;
            EXPECT_NE(kept.region.get(), nullptr);
        }
    }
    {
        const fs::path failing = dir / "b.pak";
        twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path& path) {
            return op == twplatform::FsOp::Read && path == failing ? EIO : 0;
        });
        EXPECT_EQ(ErrorOf([&] {
                      twlauncher::CheckListedFile(resolver, "b.pak", files[1].second, links, &kept);
                  }),
                  "Cannot hash an installed file.");
    }
    EXPECT_EQ(twlauncher::CheckListedFile(resolver, "c.pak", files[2].second, links, &kept).sha256,
              twplatform::Sha256Hex(contents[2]));
}

TEST(HashFile, FailedOpenAndReadHaveTheirTexts) {
    TempDir dir;
    WriteFile(dir / "file", "abc");
    {
        twplatform::ScopedFsFaultHook hook([](twplatform::FsOp op, const fs::path&) {
            return op == twplatform::FsOp::OpenRead ? EACCES : 0;
        });
        EXPECT_EQ(ErrorOf([&] { HashFile(dir / "file"); }), "Cannot read an installed file.");
    }
    {
        twplatform::ScopedFsFaultHook hook([](twplatform::FsOp op, const fs::path&) {
            return op == twplatform::FsOp::Read ? EIO : 0;
        });
        EXPECT_EQ(ErrorOf([&] { HashFile(dir / "file"); }), "Cannot hash an installed file.");
    }
}

// A large file's hash is remembered once its change time has settled; a remembered hash must
// never survive a change of the bytes, even one that keeps the size and the write time and
// has itself settled.
TEST(HashFile, RememberedHashNeverOutlivesAChange) {
    TempDir dir;
    const struct timespec oldTimes[2] = {{1700000000, 0}, {1700000000, 0}};
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    const fs::path rewritten = dir / "rewritten.pak";
    const fs::path replaced = dir / "replaced.pak";
    std::string bytes(5 * 1048576, 'a');
    for (const fs::path& p : {rewritten, replaced}) {
        WriteFile(p, bytes);
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), oldTimes, 0), 0);
    }
    settle();
    for (const fs::path& p : {rewritten, replaced}) {
        ASSERT_EQ(HashFile(p), twplatform::Sha256Hex(bytes));
        ASSERT_EQ(HashFile(p), twplatform::Sha256Hex(bytes));  // the remembered one
    }

    // One is rewritten in place (same size, same inode, write time set back), the other is
    // replaced by a file of the same size and write time.
    std::string changed = bytes;
    changed[4 * 1048576] = 'b';
    {
        const int fd = ::open(rewritten.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "b", 1, 4 * 1048576), 1);
        ::close(fd);
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, rewritten.c_str(), oldTimes, 0), 0);
    const std::string other(bytes.size(), 'c');
    WriteFile(dir / "other", other);
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "other").c_str(), oldTimes, 0), 0);
    fs::rename(dir / "other", replaced);

    EXPECT_EQ(HashFile(rewritten), twplatform::Sha256Hex(changed));  // racy: hashed again
    settle();
    EXPECT_EQ(HashFile(rewritten), twplatform::Sha256Hex(changed));
    EXPECT_EQ(HashFile(replaced), twplatform::Sha256Hex(other));
}

// The paths' answers, in order, as HashListedFilesAhead gives them: the hash, "none" where no
// regular file opens, or "error: <text>" for the throw that ends the list.
std::vector<std::string> AnswersAhead(const fs::path& folder,
                                      const std::vector<std::string>& listed,
                                      std::size_t stopAfter = SIZE_MAX) {
    std::vector<std::string> answers;
    const std::string error = ErrorOf([&] {
        twlauncher::HashListedFilesAhead(
            folder, listed.size(), [&](std::size_t i) { return std::string_view(listed[i]); },
            [&](std::size_t i, const std::optional<std::string>& sha256) {
                EXPECT_EQ(i, answers.size()) << "answered out of order";
                answers.push_back(sha256 ? *sha256 : "none");
                return answers.size() < stopAfter;
            });
    });
    if (!error.empty()) answers.push_back("error: " + error);
    return answers;
}

// Many small files with large ones among them, around the block and slot sizes, and every kind
// of path that opens no regular file: each answer is the file's own, in the list's order.
TEST(HashListedFilesAhead, AnswersEveryPathInOrderWithItsOwnHash) {
    TempDir dir;
    fs::create_directories(dir / "Game" / "Data");
    fs::create_directories(dir / "Game" / "Packs");
    std::string pattern(9 * 1048576 + 17, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 13 + i / 4099);
    std::vector<std::string> listed;
    std::vector<std::string> expected;
    const std::size_t sizes[] = {
        0, 1, 4096, 262143, 262144, 262145, 4 * 1048576 + 3, pattern.size()};
    for (std::size_t i = 0; i < 120; ++i) {
        // Every ninth path is one of the sizes above, the others small files.
        const std::size_t size = i % 9 == 0 ? sizes[(i / 9) % std::size(sizes)] : 100 + i;
        const std::string name = "f" + std::to_string(i) + ".bin";
        const std::string bytes = pattern.substr(i, size);
        WriteFile(dir / "Game" / (size > 4096 ? "Packs" : "Data") / name, bytes);
        listed.push_back(std::string("Game\\") + (size > 4096 ? "Packs" : "Data") + "\\" + name);
        expected.push_back(twplatform::Sha256Hex(bytes));
    }
    // Paths that open no regular file, and one found only by its letter case.
    WriteFile(dir / "Game" / "Data" / "Mixed.BIN", "mixed");
    fs::create_symlink(dir / "Game" / "Data" / "f1.bin", dir / "Game" / "Data" / "link.bin");
    ASSERT_EQ(::mkfifo((dir / "Game" / "Data" / "fifo.bin").c_str(), 0600), 0);
    fs::create_directory(dir / "Game" / "Data" / "folder.bin");
    const std::pair<std::size_t, std::pair<const char*, std::string>> inserted[] = {
        {3, {"Game\\Data\\missing.bin", "none"}},
        {10, {"Game\\Data\\link.bin", "none"}},
        {11, {"Game\\Data\\fifo.bin", "none"}},
        {50, {"Game\\Data\\folder.bin", "none"}},
        {51, {"game\\DATA\\mixed.bin", twplatform::Sha256Hex("mixed")}},
    };
    for (const auto& [at, entry] : inserted) {
        listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(at), entry.first);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), entry.second);
    }
    EXPECT_EQ(AnswersAhead(dir.path(), listed), expected);
    // Asked to stop, it answers nothing more (and returns although the readers were ahead).
    const std::vector<std::string> first(expected.begin(), expected.begin() + 7);
    EXPECT_EQ(AnswersAhead(dir.path(), listed, 7), first);
    EXPECT_TRUE(AnswersAhead(dir.path(), {}).empty());
}

// A link in a folder, a failed read and a failed open: the paths before it are answered, then
// its text is thrown (HashFile's), however far ahead the readers were.
TEST(HashListedFilesAhead, AFailureIsThrownAtItsPathsTurn) {
    TempDir dir;
    fs::create_directories(dir / "Game" / "Data");
    fs::create_directory(dir / "Game" / "Linked");
    fs::create_symlink(dir / "Game" / "Linked", dir / "Game" / "Other");
    WriteFile(dir / "Game" / "Linked" / "inside.bin", "abc");
    std::vector<std::string> listed;
    std::vector<std::string> hashes;
    for (int i = 0; i < 40; ++i) {
        const std::string bytes(i % 5 == 0 ? 600000 : 10 + i, static_cast<char>('a' + i % 26));
        WriteFile(dir / "Game" / "Data" / ("f" + std::to_string(i)), bytes);
        listed.push_back("Game\\Data\\f" + std::to_string(i));
        hashes.push_back(twplatform::Sha256Hex(bytes));
    }
    const auto before = [&](std::size_t n, const std::string& error) {
        std::vector<std::string> answers(hashes.begin(), hashes.begin() + n);
        answers.push_back("error: " + error);
        return answers;
    };

    std::vector<std::string> withLink = listed;
    withLink.insert(withLink.begin() + 13, "Game\\Other\\inside.bin");
    EXPECT_EQ(AnswersAhead(dir.path(), withLink),
              before(13, "Install path contains a link or junction."));

    {
        // The 21st file's reads fail (a large one: its first block is read before the fault).
        std::atomic<int> reads{0};
        twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path& path) {
            if (op != twplatform::FsOp::Read || path.filename() != "f20") return 0;
            return reads.fetch_add(1) >= 1 ? EIO : 0;
        });
        EXPECT_EQ(AnswersAhead(dir.path(), listed), before(20, "Cannot hash an installed file."));
    }
    {
        // The 8th file cannot be opened: no regular file opens there, so it has no hash and the
        // caller looks closer; the list goes on.
        twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path& path) {
            return op == twplatform::FsOp::OpenRead && path.filename() == "f7" ? EACCES : 0;
        });
        std::vector<std::string> answers = hashes;
        answers[7] = "none";
        EXPECT_EQ(AnswersAhead(dir.path(), listed), answers);
    }
}

}  // namespace
