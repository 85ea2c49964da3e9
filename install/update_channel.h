// The update channel: "channel.json" below the update address names the current build, its
// serial and the lowest launcher format level that may apply it.
//
// The document is JSON-like text that is searched, not parsed: ReadChannelValue finds the
// first quoted occurrence of a key and takes a quoted text or a run of digits after its ":".
// Every refusal is one sentence, "The update channel is invalid.".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twlauncher {

// Names below the update address and the size ceilings of their fetches.
inline constexpr std::string_view kChannelName = "channel.json";
inline constexpr std::uint64_t kChannelMaxBytes = 65536;
inline constexpr std::uint64_t kManifestMaxBytes = 33554432;
inline constexpr std::uint64_t kSignatureMaxBytes = 4096;

// This launcher's format level; a channel whose "minimum_launcher" is higher is refused.
inline constexpr std::uint64_t kLauncherFormatLevel = 2;

// "manifests/" + build + ".tsv", the same + ".sig", and "files/" + SHA-256.
std::string ManifestName(std::string_view build);
std::string ManifestSignatureName(std::string_view build);
std::string StoredFileName(std::string_view sha256);

// The value of key in the channel text: the quoted text (no escapes, may be empty) or the run
// of ASCII digits (empty when none) after the first "\"key\"" and its ":". Throws "The update
// channel is invalid." when the key is missing, no ":" follows, nothing follows the ":" or a
// quoted value has no closing quote.
std::string ReadChannelValue(std::string_view channelText, std::string_view key);

// 1 to 32 bytes, each an ASCII letter, digit, "." or "-".
bool IsValidBuildId(std::string_view text);

// 1 to 15 ASCII digits read as a decimal number (leading zeros allowed); value set when true.
bool ParseSerial(std::string_view text, std::uint64_t& value);

// The channel's three values.
struct UpdateChannel {
    std::string build;
    std::uint64_t serial = 0;
    std::uint64_t minimumLauncher = 0;
};

// Reads "build" (IsValidBuildId), "serial" and "minimum_launcher" (ParseSerial) in that order;
// the first failure throws "The update channel is invalid.".
UpdateChannel ParseUpdateChannel(std::string_view channelText);

// The checks that follow the reading, in order: a "minimum_launcher" above this launcher's
// level throws "This launcher is too old to update itself. Download the latest installer from
// the game's site."; a serial below the installed marker's serial (when a marker was read)
// throws "The update server offered an older build than the installed one. The installed game
// was kept.". An equal serial passes.
void EnsureChannelApplies(const UpdateChannel& channel,
                          std::optional<std::uint64_t> installedSerial);

}  // namespace twlauncher
