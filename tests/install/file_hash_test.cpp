#include "install/file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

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

}  // namespace
