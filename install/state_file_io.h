// Whole-file reading shared by the marker and stamps readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace twlauncher {

// Reads a regular file (never through a final link) to its end into text. False when it cannot
// be opened or read, or holds fewer than minBytes or more than maxBytes bytes.
bool ReadWholeStateFile(const std::filesystem::path& path, std::uint64_t minBytes,
                        std::uint64_t maxBytes, std::string& text);

}  // namespace twlauncher
