// The launcher file's identification block and optional installer payload.
//
// The launcher executable ends with a fixed-size trailer that another launcher can read
// without running the file. It names the product ("TamblewickLauncher") and, for a launcher
// that carries the game, locates the cabinet payload and the installer manifest appended before
// the trailer:
//
//   [ELF executable][cabinet bytes][installer manifest bytes][trailer, 128 bytes]
//
// Trailer, little-endian: magic "TWLIMAGE" (8 bytes), version u32 (1), reserved u32 (0),
// internal name (64 bytes, NUL-padded), payload offset u64, payload size u64,
// manifest offset u64, manifest size u64, reserved (8 bytes), magic "TWLEND01" (8 bytes).
// Sizes of 0 mean no payload. Offsets are from the start of the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace twplatform {

inline constexpr std::size_t kLauncherTrailerSize = 128;

struct LauncherImageInfo {
    std::string internalName;  // "TamblewickLauncher" for this product
    std::uint64_t payloadOffset = 0, payloadSize = 0;
    std::uint64_t manifestOffset = 0, manifestSize = 0;
    std::uint64_t fileSize = 0;
    bool HasPayload() const { return payloadSize != 0; }
};

// Reads the trailer of file (following links). nullopt when the file cannot be read, has no
// trailer, or the trailer's ranges do not lie inside the file before the trailer.
std::optional<LauncherImageInfo> ReadLauncherImage(const std::filesystem::path& file);

// Reads bytes [offset, offset + size) of file; nullopt on any failure.
std::optional<std::string> ReadFileRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::uint64_t size);

// The trailer bytes for the given fields.
std::string MakeLauncherTrailer(const LauncherImageInfo& info);

}  // namespace twplatform
