#include "install/state_file_io.h"

#include "platform/fs.h"

namespace twlauncher {

bool ReadWholeStateFile(const std::filesystem::path& path, std::uint64_t minBytes,
                        std::uint64_t maxBytes, std::string& text) {
    text.clear();
    int error = 0;
    twplatform::FileHandle file = twplatform::OpenFile(path, twplatform::OpenMode::Read, error);
    if (!file.valid()) return false;
    twplatform::PathAttributes attrs;
    if (twplatform::ReadPathAttributes(path, attrs) == 0) {
        if (attrs.size > maxBytes) return false;
        text.reserve(static_cast<size_t>(attrs.size));
    }
    // Read to the end rather than trusting a size taken beside the handle: a marker replaced
    // meanwhile must never be read as a cut-off copy of the new one.
    constexpr size_t kChunk = 1 << 20;
    std::string chunk(kChunk, '\0');
    while (true) {
        std::optional<size_t> got = twplatform::ReadSome(file, chunk.data(), kChunk, error, path);
        if (!got) return false;
        if (*got == 0) break;
        if (text.size() + *got > maxBytes) return false;
        text.append(chunk.data(), *got);
    }
    return text.size() >= minBytes;
}

}  // namespace twlauncher
