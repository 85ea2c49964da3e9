// Reading and writing the install marker and the stamps file in the install folder.
#include <optional>
#include <string>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/path_classes.h"
#include "platform/fs.h"

namespace twlauncher {
namespace {

// The whole file when it holds 1 byte to maxBytes and reads back completely.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path,
                                         std::uint64_t maxBytes) {
    int error = 0;
    twplatform::FileHandle file = twplatform::OpenFile(path, twplatform::OpenMode::Read, error);
    if (!file.valid()) return std::nullopt;
    twplatform::PathAttributes attributes;
    // An empty file is refused like an unreadable one, and the limit is tested before the buffer
    // is allocated, so an oversized file costs no memory.
    if (twplatform::ReadPathAttributes(path, attributes) != 0 || attributes.size == 0 ||
        attributes.size > maxBytes) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(attributes.size), '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked, so reading goes on until the size seen above is
    // reached. A read of 0 bytes before that means the file has shrunk, and the partial text is
    // dropped.
    while (got < text.size()) {
        auto n = twplatform::ReadSome(file, text.data() + got, text.size() - got, error, path);
        if (!n || *n == 0) return std::nullopt;
        got += *n;
    }
    return text;
}

}  // namespace

// The marker is required here: a missing, empty, oversized or partly read file gives the same
// error text, while errors from the link check and the parser pass on unchanged.
void ReadInstallMarker(InstallManifest& out, const std::filesystem::path& installFolder) {
    const std::filesystem::path marker = installFolder / std::string(kInstallMarkerName);
    EnsureNoLinks(marker);
    std::optional<std::string> text = ReadSmallFile(marker, kMarkerMaxBytes);
    if (!text) ThrowRuntimeError("Cannot read installation marker.");
    ParseInstallManifest(out, *text);
}

void WriteInstallMarker(const std::filesystem::path& installFolder,
                        const std::filesystem::path& workFolder, std::string_view text) {
    // The text is completed under a temporary name in workFolder and only then moved over the
    // marker, so a failed write leaves the previous marker untouched.
    const std::filesystem::path temporary = workFolder / std::string(kMarkerTempName);
    {
        int error = 0;
        twplatform::FileHandle file =
            twplatform::OpenFile(temporary, twplatform::OpenMode::CreateAlways, error);
        // The data is flushed before the move, so that the marker's name does not come to stand
        // for content not yet on disk. Close is tested too, because a write error may be reported
        // only then.
        if (!file.valid() || twplatform::WriteAll(file, text.data(), text.size(), temporary) != 0 ||
            twplatform::SyncFile(file) != 0 || file.Close() != 0) {
            ThrowRuntimeError("Cannot finish installation marker.");
        }
    }
    const std::filesystem::path marker = installFolder / std::string(kInstallMarkerName);
    // Tested just before the move, after the slow write and flush, to keep the time between test
    // and use short.
    EnsureNoLinks(marker);
    if (twplatform::MovePath(temporary, marker,
                             twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough) !=
        0) {
        ThrowRuntimeError("Cannot finish installation marker.");
    }
}

// A link error and an exception from ParseStamps both end in the catch, so the caller gets either
// the complete parse result or an empty map. An empty map merely leads to files being hashed
// again.
StampMap ReadStamps(const std::filesystem::path& installFolder) {
    try {
        const std::filesystem::path stamps = installFolder / std::string(kStampsName);
        EnsureNoLinks(stamps);
        std::optional<std::string> text = ReadSmallFile(stamps, kMarkerMaxBytes);
        if (!text) return {};
        return ParseStamps(*text);
    } catch (...) {
        return {};
    }
}

// Pairs the hash given by the caller with the size and time the file has now. Call it while each
// file still holds the content that was hashed, or the stamp would join an old hash to new facts.
void WriteStamps(const std::filesystem::path& installFolder,
                 const std::vector<StampSource>& sources) {
    std::string text;
    // An estimate that avoids most regrowth: 64 hash characters, three tabs and the line feed take
    // 68 of the 128, leaving 60 for both numbers and the path. Longer lines simply make the string
    // grow.
    text.reserve(sources.size() * 128);
    for (const StampSource& source : sources) {
        // The test compares folded text, so source.path must already be folded.
        if (IsVolatilePath(source.path)) continue;
        twplatform::PathAttributes attributes;
        // A file that is missing, or is a folder or link, gets no line, which is the same to a
        // reader as never having been stamped.
        if (twplatform::GetPathAttributes(source.fullPath, attributes) != 0 ||
            attributes.directory || attributes.link) {
            continue;
        }
        text += source.sha256;
        text += '\t';
        text += std::to_string(attributes.size);
        text += '\t';
        text += std::to_string(attributes.lastWrite);
        text += '\t';
        text += source.path;
        text += '\n';
    }
    const std::filesystem::path stamps = installFolder / std::string(kStampsName);
    EnsureNoLinks(stamps);
    const std::filesystem::path temporary = installFolder / std::string(kStampsTempName);
    {
        int error = 0;
        twplatform::FileHandle file =
            twplatform::OpenFile(temporary, twplatform::OpenMode::CreateAlways, error);
        if (!file.valid() || twplatform::WriteAll(file, text.data(), text.size(), temporary) != 0) {
            // Closed before the removal, and the previous stamps file stays in place. Its old
            // entries do no harm, as each counts only while size and time still match.
            file.Close();
            twplatform::RemoveFile(temporary);
            return;
        }
    }
    // Only a speed aid: no flush, and a lost stamps file only means more hashing next time.
    if (twplatform::MovePath(temporary, stamps, twplatform::kMoveReplaceExisting) != 0) {
        twplatform::RemoveFile(temporary);
    }
}

void DeleteStamps(const std::filesystem::path& installFolder) {
    const std::filesystem::path stamps = installFolder / std::string(kStampsName);
    EnsureNoLinks(stamps);
    twplatform::RemoveFile(stamps);
}

// Compares only file facts and never opens the file for its content. False means "not known to be
// unchanged", not "changed", so the caller has to hash the file to find out.
bool StampMatchesFile(const StampMap& stamps, std::string_view path,
                      const std::filesystem::path& fullPath, std::string_view sha256) {
    twplatform::PathAttributes attributes;
    if (twplatform::GetPathAttributes(fullPath, attributes) != 0 || attributes.directory ||
        attributes.link) {
        return false;
    }
    return StampMatches(stamps, path, sha256, attributes.size, attributes.lastWrite);
}

}  // namespace twlauncher
