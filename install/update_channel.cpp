/*
 * Turns a channel text into a build id and two numbers, then decides whether that build may be
 * applied. ParseUpdateChannel pulls each value out as text through ReadChannelValue and leaves the
 * judging to IsValidBuildId or ParseSerial, so the reader itself lets values of the wrong shape
 * through. EnsureChannelApplies works on the parsed result and refuses by throwing. The name
 * helpers only join text and check nothing.
 */
#include "install/update_channel.h"

#include "install/install_error.h"

namespace twlauncher {
namespace {

constexpr std::string_view kChannelInvalid = "The update channel is invalid.";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ManifestName(std::string_view build) {
    return "manifests/" + std::string(build) + ".tsv";
}

std::string ManifestSignatureName(std::string_view build) { return ManifestName(build) + ".sig"; }

std::string StoredFileName(std::string_view sha256) { return "files/" + std::string(sha256); }

std::string ReadChannelValue(std::string_view channelText, std::string_view key) {
    // The quotes are part of the needle, so a key inside a longer word does not match. The first
    // hit is final: without a colon after it the read throws instead of searching on.
    std::string needle = "\"" + std::string(key) + "\"";
    size_t found = channelText.find(needle);
    if (found == std::string_view::npos) ThrowRuntimeError(kChannelInvalid);
    size_t pos = found + needle.size();
    while (pos < channelText.size() && IsBlank(channelText[pos])) ++pos;
    if (pos >= channelText.size() || channelText[pos] != ':') ThrowRuntimeError(kChannelInvalid);
    ++pos;
    while (pos < channelText.size() && IsBlank(channelText[pos])) ++pos;
    if (pos >= channelText.size()) ThrowRuntimeError(kChannelInvalid);
    if (channelText[pos] == '"') {
        size_t close = channelText.find('"', pos + 1);
        if (close == std::string_view::npos) ThrowRuntimeError(kChannelInvalid);
        return std::string(channelText.substr(pos + 1, close - pos - 1));
    }
    // Anything but a digit ends the run: 12.5 yields 12, while -5 yields an empty text, which
    // ParseSerial then refuses.
    size_t end = pos;
    while (end < channelText.size() && IsDigit(channelText[end])) ++end;
    return std::string(channelText.substr(pos, end - pos));
}

bool IsValidBuildId(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text) {
        bool ok =
            IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool ParseSerial(std::string_view text, std::uint64_t& value) {
    // Fifteen digits reach at most 999999999999999, far below the 64-bit limit, so the sum below
    // cannot overflow.
    if (text.empty() || text.size() > 15) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value = v;
    return true;
}

UpdateChannel ParseUpdateChannel(std::string_view channelText) {
    UpdateChannel channel;
    channel.build = ReadChannelValue(channelText, "build");
    // The id becomes part of the names ManifestName builds, and the permitted characters leave out
    // slashes and blanks.
    if (!IsValidBuildId(channel.build)) ThrowRuntimeError(kChannelInvalid);
    if (!ParseSerial(ReadChannelValue(channelText, "serial"), channel.serial))
        ThrowRuntimeError(kChannelInvalid);
    if (!ParseSerial(ReadChannelValue(channelText, "minimum_launcher"), channel.minimumLauncher))
        ThrowRuntimeError(kChannelInvalid);
    return channel;
}

void EnsureChannelApplies(const UpdateChannel& channel,
                          std::optional<std::uint64_t> installedSerial) {
    if (channel.minimumLauncher > kLauncherFormatLevel) {
        ThrowRuntimeError(
            "This launcher is too old to update itself. Download the latest installer from the "
            "game's site.");
    }
    // Without an installed serial there is nothing to compare, and every serial passes here.
    if (installedSerial && channel.serial < *installedSerial) {
        ThrowRuntimeError(
            "The update server offered an older build than the installed one. The installed game "
            "was kept.");
    }
}

}  // namespace twlauncher
