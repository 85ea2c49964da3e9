#include "install/file_hash.h"

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <memory>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "platform/crypto.h"
#include "platform/fs.h"

namespace twlauncher {

std::string HashFile(const std::filesystem::path& path) {
    EnsureNoLinks(path);
    return HashTestedFile(path);
}

std::string HashTestedFile(const std::filesystem::path& path) {
    int err = 0;
    twplatform::FileHandle file = twplatform::OpenFile(path, twplatform::OpenMode::Read, err);
    if (!file.valid()) ThrowRuntimeError("Cannot read an installed file.");
    // The sequential-scan hint: read-ahead in large steps when the file is not cached.
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    twplatform::Sha256 sha;
    switch (sha.status()) {
        case twplatform::Sha256::Status::Ok:
            break;
        case twplatform::Sha256::Status::Unavailable:
            ThrowRuntimeError("SHA-256 is unavailable.");
        case twplatform::Sha256::Status::InitFailed:
            ThrowRuntimeError("SHA-256 initialization failed.");
    }

    // Every byte of the buffer is written by a read before it is hashed, so it is not zeroed
    // first: clearing 1 MiB cost more than hashing a small file.
    constexpr std::size_t kBlock = 1048576;
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBlock);
    for (;;) {
        auto got = twplatform::ReadSome(file, buffer.get(), kBlock, err, path);
        if (!got) ThrowRuntimeError("Cannot hash an installed file.");
        if (*got == 0) break;
        if (!sha.Update(buffer.get(), *got)) ThrowRuntimeError("Cannot hash an installed file.");
    }
    std::array<std::uint8_t, 32> digest{};
    if (!sha.Final(digest)) ThrowRuntimeError("Cannot hash an installed file.");
    return twplatform::HexLower(digest.data(), digest.size());
}

}  // namespace twlauncher
