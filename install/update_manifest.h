// The signed update manifest of one build ("manifests/<build>.tsv" and its ".sig") and the
// signature check against the update certificate built into the launcher.
//
// Format: LF-ended lines, TAB-separated fields, no CR anywhere:
//   Tamblewick Lodestar update 1
//   build    <build id>
//   serial   <1 to 15 digits>
//   launcher <sha256> <size>
//   file     <sha256> <size> <path>     (one or more; paths obey IsSafeRelativePath)
// The signature file is the raw RSA PKCS#1 v1.5 signature over the SHA-256 of the manifest
// bytes exactly as fetched.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "install/update_channel.h"

namespace twlauncher {

// One "file" row.
struct ManifestFile {
    std::string path;    // as listed, letter case kept
    std::string sha256;  // 64 lower-case hex digits
    std::uint64_t size = 0;
};

// The parsed manifest. files is keyed by the folded path, in byte order.
struct UpdateManifest {
    std::string build;
    std::string launcherSha256;  // of "Play Tamblewick.exe" for this build
    std::uint64_t serial = 0;
    std::uint64_t launcherSize = 0;
    std::map<std::string, ManifestFile> files;
};

// The first line of every manifest.
inline constexpr std::string_view kManifestHeader = "Tamblewick Lodestar update 1";

// Cuts a line at every TAB, keeping empty fields (a line without TAB is one field). The fields
// are views of the line.
std::vector<std::string_view> SplitTabs(std::string_view line);

// Parses the manifest bytes as fetched. Throws, in the order the lines are met:
// "The update manifest is empty.", "The update manifest is truncated.", "The update manifest
// has an invalid row.", "The update manifest uses a reserved path.", "The update manifest
// contains duplicate paths.", and after the last line "The update manifest is empty." (no
// "file" row) or "The update manifest is missing a required game file.".
UpdateManifest ParseUpdateManifest(std::string_view text);

// True only when signature is a valid RSA PKCS#1 v1.5 / SHA-256 signature of manifest by the
// key of the launcher's built-in update certificate. Throws "The launcher's update certificate
// is missing.", "The launcher's update certificate is invalid." or "SHA-256 is unavailable.".
bool VerifyManifestSignature(std::string_view manifest, std::string_view signature);

// The same check with the key of the given DER X.509 certificate (an empty one is missing).
bool VerifyManifestSignature(std::string_view manifest, std::string_view signature,
                             std::string_view certificateDer);

// Throws "The update manifest does not match the update channel." when the manifest's build
// differs from the channel's (byte for byte) or its serial differs.
void EnsureManifestMatchesChannel(const UpdateManifest& manifest, const UpdateChannel& channel);

}  // namespace twlauncher
