// Whole-file reading shared by the marker and stamps readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace twlauncher {

// Reads a regular file (never through a final link) to its end into text. False when it cannot
// be opened or read, or holds fewer than minBytes or more than maxBytes bytes.
bool ReadWholeStateFile(const std::filesystem::path& path, std::uint64_t minBytes,
                        std::uint64_t maxBytes, std::string& text);

// Whether the file ReadWholeStateFile would read holds exactly expected, read to its end in
// blocks compared as they arrive (no copy of the whole file is made). False as well when it
// cannot be opened or read.
bool StateFileEquals(const std::filesystem::path& path, std::string_view expected);

}  // namespace twlauncher
