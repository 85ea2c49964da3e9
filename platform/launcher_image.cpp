/*
 * Writes and reads the fixed-size trailer at the end of a launcher file. MakeLauncherTrailer fills
 * in the fields, and ReadLauncherImage takes the last 128 bytes through ReadFileRange, checks both
 * magics and the version, then decodes the same offsets. Both sides share the offset constants and
 * byte helpers, so a layout change affects writer and reader together. fileSize is not stored in
 * the trailer; it comes from stat.
 */
#include "platform/launcher_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace twplatform {
namespace {

constexpr char kMagic[] = "TWLIMAGE";
constexpr char kEndMagic[] = "TWLEND01";
constexpr std::size_t kNameField = 64;

// Lowest byte first, whatever the host's byte order: 0x0102 is stored as 02 01 and six zeros. The
// string must already reach at + 8, since nothing here grows it.
void PutU64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint64_t GetU64(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    // The unsigned char cast stops a byte of 0x80 or more from sign-extending over the bits
    // already gathered.
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
std::uint32_t GetU32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Field offsets inside the trailer.
constexpr std::size_t kVersionAt = 8, kNameAt = 16, kPayloadAt = 80, kManifestAt = 96,
                      kEndAt = 120;

}  // namespace

std::string MakeLauncherTrailer(const LauncherImageInfo& info) {
    std::string t(kLauncherTrailerSize, '\0');
    std::memcpy(t.data(), kMagic, 8);
    PutU32(t, kVersionAt, 1);
    // At most 63 of the 64 bytes are filled, so a longer name is cut and a NUL still ends the
    // field.
    std::memcpy(t.data() + kNameAt, info.internalName.data(),
                std::min(info.internalName.size(), kNameField - 1));
    PutU64(t, kPayloadAt, info.payloadOffset);
    PutU64(t, kPayloadAt + 8, info.payloadSize);
    PutU64(t, kManifestAt, info.manifestOffset);
    PutU64(t, kManifestAt + 8, info.manifestSize);
    std::memcpy(t.data() + kEndAt, kEndMagic, 8);
    return t;
}

std::optional<std::string> ReadFileRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::uint64_t size) {
    // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can reject it.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    // The size is compared with what is left after offset, because offset + size could wrap around
    // for huge values.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        offset > static_cast<std::uint64_t>(st.st_size) ||
        size > static_cast<std::uint64_t>(st.st_size) - offset) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out(size, '\0');
    std::uint64_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        // A read of 0 means the file shrank after fstat; a partly filled string is never returned.
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        done += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return out;
}

std::optional<LauncherImageInfo> ReadLauncherImage(const std::filesystem::path& file) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < kLauncherTrailerSize) {
        return std::nullopt;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    auto t = ReadFileRange(file, size - kLauncherTrailerSize, kLauncherTrailerSize);
    if (!t || std::memcmp(t->data(), kMagic, 8) != 0 ||
        std::memcmp(t->data() + kEndAt, kEndMagic, 8) != 0 || GetU32(*t, kVersionAt) != 1) {
        return std::nullopt;
    }
    LauncherImageInfo info;
    const char* name = t->data() + kNameAt;
    info.internalName.assign(name, strnlen(name, kNameField));
    info.payloadOffset = GetU64(*t, kPayloadAt);
    info.payloadSize = GetU64(*t, kPayloadAt + 8);
    info.manifestOffset = GetU64(*t, kManifestAt);
    info.manifestSize = GetU64(*t, kManifestAt + 8);
    info.fileSize = size;
    const std::uint64_t body = size - kLauncherTrailerSize;
    auto inside = [body](std::uint64_t off, std::uint64_t len) {
        // For a 1000-byte file body is 872: offset 800 with length 72 passes, length 73 fails, and
        // offset 872 with length 0 still passes.
        return off <= body && len <= body - off;
    };
    if (!inside(info.payloadOffset, info.payloadSize) ||
        !inside(info.manifestOffset, info.manifestSize)) {
        return std::nullopt;
    }
    return info;
}

}  // namespace twplatform
