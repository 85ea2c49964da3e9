#include "install/state_file_io.h"

#include <array>
#include <cstring>
#include <optional>

#include "platform/fs.h"

namespace twlauncher {

bool ReadWholeStateFile(const std::filesystem::path& path, std::uint64_t minBytes,
                        std::uint64_t maxBytes, std::string& text) {
    text.clear();
    int error = 0;
    twplatform::FileVersion opened;
    twplatform::FileHandle file =
        twplatform::OpenFile(path, twplatform::OpenMode::Read, error, &opened);
    if (!file.valid()) return false;
    if (opened.size > maxBytes) return false;
    // Read to the end rather than trusting the size taken at the open: a file replaced or
    // grown meanwhile must never be read as a cut-off copy. The bytes go straight into the
    // text, which starts at the size seen and grows only for a file that grew.
    std::size_t used = 0;
    text.resize(static_cast<std::size_t>(opened.size) + 1);
    while (true) {
        if (used == text.size()) {
            if (text.size() > maxBytes) return false;
            text.resize(text.size() + (text.size() < (1u << 20) ? text.size() : (1u << 20)));
        }
        std::optional<std::size_t> got =
            twplatform::ReadSome(file, text.data() + used, text.size() - used, error, path);
        if (!got) return false;
        if (*got == 0) break;
        used += *got;
        if (used > maxBytes) return false;
    }
    text.resize(used);
    return text.size() >= minBytes;
}

bool StateFileEquals(const std::filesystem::path& path, std::string_view expected) {
    int error = 0;
    twplatform::FileVersion opened;
    twplatform::FileHandle file =
        twplatform::OpenFile(path, twplatform::OpenMode::Read, error, &opened);
    if (!file.valid() || opened.size != expected.size()) return false;
    alignas(64) std::array<char, 65536> block;
    std::size_t compared = 0;
    while (true) {
        std::optional<std::size_t> got =
            twplatform::ReadSome(file, block.data(), block.size(), error, path);
        if (!got) return false;
        if (*got == 0) return compared == expected.size();
        if (*got > expected.size() - compared ||
            std::memcmp(block.data(), expected.data() + compared, *got) != 0) {
            return false;
        }
        compared += *got;
    }
}

}  // namespace twlauncher
