// Whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>

namespace twplatform {

// The whole file, or nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileToString(const std::filesystem::path& file);

// The last count bytes of a regular file (the whole file when it is shorter); empty when it
// cannot be opened. Never blocks on a FIFO or device.
std::string ReadFileTail(const std::filesystem::path& file, std::uint64_t count);

// ReadFileTail for files another program controls (the game's logs): a link is never
// followed and reads as a file that cannot be opened.
std::string ReadFileTailNoFollow(const std::filesystem::path& file, std::uint64_t count);

// Up to count bytes from offset of a regular file that is not a link; nullopt when it cannot
// be opened. size (when given) receives the file's size as the open saw it.
std::optional<std::string> ReadFileRangeNoFollow(const std::filesystem::path& file,
                                                 std::uint64_t offset, std::uint64_t count,
                                                 std::uint64_t* size = nullptr);

// The size of a regular file that is not a link (lstat); nullopt otherwise.
std::optional<std::uint64_t> RegularFileSizeNoFollow(const std::filesystem::path& file);

// The last-write time of a regular file that is not a link, as nanoseconds since 1970-01-01
// UTC; nullopt for anything else or when it cannot be read.
std::optional<std::int64_t> LastWriteTimeNoFollow(const std::filesystem::path& file);

// Replaces the file's contents with bytes (create or truncate, write, close).
// Returns false when the file could not be opened or written completely.
bool WriteFileWhole(const std::filesystem::path& file, std::string_view bytes);

// Writes bytes to a temporary file beside `file`, flushes it to disk, renames it over `file`
// and flushes the folder, so that a crash leaves either the old or the new file, whole.
// Returns false (and removes the temporary file) on any failure.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Text-file form of the original platform: every "\n" written as "\r\n".
std::string ToCrLf(std::string_view text);

// Flushes a folder's entry list to disk (after a rename into it); false on failure.
bool SyncDirectory(const std::filesystem::path& dir);

}  // namespace twplatform
