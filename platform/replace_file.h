// Replacing a file whole through a temporary file of a given name. Defined in files.cpp, where
// it shares its write, flush and rename steps with WriteFileAtomically.
#pragma once

#include <filesystem>
#include <string_view>

namespace twplatform {

// Writes bytes to `temp` (created or truncated), flushes it to disk and only when every byte
// was written renames it over `target` and flushes the folder. A write that fails part-way is
// removed and never replaces `target`. Returns true when `target` now holds the bytes.
bool ReplaceFileThrough(const std::filesystem::path& temp, const std::filesystem::path& target,
                        std::string_view bytes);

}  // namespace twplatform
