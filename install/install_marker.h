// The install marker ".tw-install-manifest": proof that an installation is complete. It names
// the build, its serial and the launcher's SHA-256 and lists every installed game file. The
// installer manifest carried with a cabinet payload has the same format and the same reader.
//
// Format: LF-ended lines (one CR before an LF is dropped; a last line without LF counts).
//   #build<TAB><build id>          header lines, anywhere, later ones win; other names ignored
//   #serial<TAB><1 to 15 digits>
//   #launcher<TAB><sha256>
//   <sha256><TAB><cabinet name><TAB><path>   one row per installed file
// The crash watcher finds "#build" and "#serial" on lines of their own, so writers keep each
// header on its own line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "install/update_manifest.h"
#include "platform/fs.h"

namespace twlauncher {

inline constexpr std::string_view kInstallMarkerName = ".tw-install-manifest";
// The marker being written, inside the caller's work folder.
inline constexpr std::string_view kMarkerTempName = "marker.tmp";
inline constexpr std::uint64_t kMarkerMaxBytes = 67108864;

// One row.
struct InstallEntry {
    std::string path;  // as listed, letter case kept, WidenAscii of the listed bytes
    std::string sha256;
    std::string cabinetName;
};

// The parsed marker or installer manifest. files is keyed by the folded path, in byte order.
struct InstallManifest {
    std::map<std::string, InstallEntry> files;
    std::string build;           // empty when there is no "#build" line
    std::string launcherSha256;  // empty when there is no "#launcher" line
    std::uint64_t serial = 0;    // 0 when there is no "#serial" line
};

// Which rows a parse keeps in InstallManifest::files. Every row is checked either way; a
// caller that looks at a few rows (or only at the headers) is spared building the others.
struct MarkerRows {
    bool none = false;        // keep no row
    std::string_view prefix;  // else keep the rows whose folded path begins with it
    static MarkerRows All() { return {}; }
    static MarkerRows None() { return {true, {}}; }
    static MarkerRows Below(std::string_view foldedPrefix) { return {false, foldedPrefix}; }
};

// Parses marker text into out (which starts over empty). Throws, per line in order:
// "Installer manifest has an invalid header.", "Installer manifest has an invalid path or
// row.", "Installer manifest has an invalid SHA-256 hash.", "Installer manifest has an invalid
// or duplicate cabinet name.", "Installer manifest uses a reserved path.", "Installer manifest
// contains duplicate paths.", then "Installer manifest is empty." or "Installer manifest is
// missing a required game file.".
void ParseInstallManifest(InstallManifest& out, std::string_view text,
                          const MarkerRows& keep = MarkerRows::All());

// Folded prefix of the game's executable folder, whose rows the quick verification reads.
inline constexpr std::string_view kExecutableFolderPrefix = "tamblewickdemo\\bin\\x64\\";

// Reads and parses installFolder/.tw-install-manifest. The outcome of the last parse of a
// marker text is remembered (the headers and the executable folder's rows), with the text's
// SHA-256 or the text itself: reading the same text again with no rows or with the executable
// folder's rows (the verifications around an update) gives that outcome without parsing
// again, and a file that holds a text kept whole is only compared with it. Throws the
// link-check texts, "Cannot read installation marker." (missing, not a file, empty, over 64 MiB,
// short read) or a parse text.
void ReadInstallMarker(InstallManifest& out, const std::filesystem::path& installFolder,
                       const MarkerRows& keep = MarkerRows::All());

// ReadInstallMarker in its two steps: the file's text (the link and read texts), then the
// parse of that text with the remembered outcomes.
void ReadInstallMarkerText(const std::filesystem::path& installFolder, std::string& text);
void ParseInstallMarker(InstallManifest& out, std::string_view text,
                        const MarkerRows& keep = MarkerRows::All());

// Whether a marker text that ParseInstallMarker has just accepted lists a path that begins,
// folded, with one of the folded prefixes.
bool CheckedMarkerListsPathBelow(std::string_view text,
                                 std::span<const std::string_view> foldedPrefixes);

// The rows of a marker text that ParseInstallMarker (with any rows kept) has just accepted,
// built without checking them again, for a caller that checked the text first for its headers
// alone: out is what ParseInstallMarker(out, text) gives, and the outcome is remembered as
// that parse remembers it.
void BuildCheckedMarkerRows(InstallManifest& out, std::string_view text);

// Parses marker text now and remembers the outcome as ReadInstallMarker does, for a caller
// that is about to write that text and have it read back; the text itself is kept too (until
// another is remembered), so a read of the file that finds it unchanged only compares the two.
// Never throws.
void RememberMarkerText(std::shared_ptr<const std::string> text);
// Lets the kept text go, and with it an outcome known by that text alone.
void ForgetRememberedMarkerText();

// Writes text to workFolder/marker.tmp, flushes it and moves it over the marker with
// write-through, so the marker on disk is always the old one or the whole new one. Throws
// "Cannot finish installation marker." (the temporary may stay behind in the work folder) or a
// link-check text. The work folder must be inside the install folder.
void WriteInstallMarker(const std::filesystem::path& installFolder,
                        const std::filesystem::path& workFolder, std::string_view text);

// WriteInstallMarker in its two steps, for a caller that has the text well before the marker
// may be replaced: the temporary written and flushed (its version returned), then moved over
// the marker. Same texts; placing does nothing and answers false when the temporary is not
// the file that was written any more (removed, replaced or written to since).
twplatform::FileVersion StageInstallMarker(const std::filesystem::path& workFolder,
                                           std::string_view text);
bool PlaceStagedInstallMarker(const std::filesystem::path& installFolder,
                              const std::filesystem::path& workFolder,
                              const twplatform::FileVersion& staged);

// The cabinet name of the k-th row (from 0) of a marker written by the update engine:
// k padded with zeros to at least six digits, then ".bin".
std::string MarkerCabinetName(std::size_t k);

// The update engine's complete marker: "#build", "#serial", "#launcher" lines, then one row
// per file in the given order (pass them in folded-path order), numbered by MarkerCabinetName.
std::string ComposeInstallMarker(std::string_view build, std::uint64_t serial,
                                 std::string_view launcherSha256,
                                 const std::vector<const ManifestFile*>& files);

// The marker of a launcher-first update: the old build (left out when empty), the old serial,
// the new launcher's SHA-256 and every old row unchanged, in folded-path order.
std::string ComposeLauncherFirstMarker(const InstallManifest& old,
                                       std::string_view newLauncherSha256);

}  // namespace twlauncher
