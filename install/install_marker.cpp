#include "install/install_marker.h"

#include <cstdio>
#include <set>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/path_rules.h"
#include "install/state_file_io.h"
#include "platform/fs.h"

namespace twlauncher {
namespace {

constexpr const char* kInvalidHeader = "Installer manifest has an invalid header.";
constexpr const char* kInvalidRow = "Installer manifest has an invalid path or row.";

void ParseHeader(InstallManifest& out, std::string_view line) {
    std::string_view rest = line.substr(1);
    size_t tab = rest.find('\t');
    std::string_view name = rest.substr(0, tab);
    std::string_view value =
        tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    if (name == "build") {
        if (!IsValidBuildId(value)) ThrowRuntimeError(kInvalidHeader);
        out.build = std::string(value);
    } else if (name == "serial") {
        std::uint64_t serial = 0;
        if (!ParseSerial(value, serial)) ThrowRuntimeError(kInvalidHeader);
        out.serial = serial;
    } else if (name == "launcher") {
        if (!IsLowerHexSha256(value)) ThrowRuntimeError(kInvalidHeader);
        out.launcherSha256 = std::string(value);
    }
}

void ParseRow(InstallManifest& out, std::set<std::string>& cabinetNames, std::string_view line) {
    size_t first = line.find('\t');
    if (first != 64) ThrowRuntimeError(kInvalidRow);
    size_t second = line.find('\t', first + 1);
    if (second == std::string_view::npos) ThrowRuntimeError(kInvalidRow);
    std::string_view path = line.substr(second + 1);
    if (path.find('\t') != std::string_view::npos || !IsSafeRelativePath(path))
        ThrowRuntimeError(kInvalidRow);
    std::string_view sha256 = line.substr(0, 64);
    if (!IsLowerHexSha256(sha256))
        ThrowRuntimeError("Installer manifest has an invalid SHA-256 hash.");
    std::string_view cabinet = line.substr(first + 1, second - first - 1);
    if (!IsSafeRelativePath(cabinet) || cabinet.find('\\') != std::string_view::npos ||
        !cabinetNames.insert(FoldAscii(cabinet)).second) {
        ThrowRuntimeError("Installer manifest has an invalid or duplicate cabinet name.");
    }
    std::string key = FoldAscii(path);
    if (IsReservedPath(key)) ThrowRuntimeError("Installer manifest uses a reserved path.");
    InstallEntry entry{WidenAscii(path), std::string(sha256), std::string(cabinet)};
    if (!out.files.emplace(std::move(key), std::move(entry)).second)
        ThrowRuntimeError("Installer manifest contains duplicate paths.");
}

}  // namespace

void ParseInstallManifest(InstallManifest& out, std::string_view text) {
    out = InstallManifest{};
    std::set<std::string> cabinetNames;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '#') {
            ParseHeader(out, line);
        } else {
            ParseRow(out, cabinetNames, line);
        }
    }
    if (out.files.empty()) ThrowRuntimeError("Installer manifest is empty.");
    for (std::string_view required : RequiredGameFiles()) {
        if (out.files.find(std::string(required)) == out.files.end())
            ThrowRuntimeError("Installer manifest is missing a required game file.");
    }
}

void ReadInstallMarker(InstallManifest& out, const std::filesystem::path& installFolder) {
    std::filesystem::path path = installFolder / kInstallMarkerName;
    EnsureNoLinks(path);
    std::string text;
    if (!ReadWholeStateFile(path, 1, kMarkerMaxBytes, text))
        ThrowRuntimeError("Cannot read installation marker.");
    ParseInstallManifest(out, text);
}

void WriteInstallMarker(const std::filesystem::path& installFolder,
                        const std::filesystem::path& workFolder, std::string_view text) {
    constexpr std::string_view kCannotFinish = "Cannot finish installation marker.";
    std::filesystem::path temp = workFolder / kMarkerTempName;
    {
        int error = 0;
        twplatform::FileHandle file =
            twplatform::OpenFile(temp, twplatform::OpenMode::CreateAlways, error);
        if (!file.valid()) ThrowRuntimeError(kCannotFinish);
        if (twplatform::WriteAll(file, text.data(), text.size(), temp) != 0 ||
            twplatform::SyncFile(file) != 0 || file.Close() != 0) {
            ThrowRuntimeError(kCannotFinish);  // the handle closes on the way out
        }
    }
    std::filesystem::path marker = installFolder / kInstallMarkerName;
    EnsureNoLinks(marker);
    if (twplatform::MovePath(
            temp, marker, twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough) != 0) {
        ThrowRuntimeError(kCannotFinish);
    }
}

std::string MarkerCabinetName(std::size_t k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06zu.bin", k);
    return buf;
}

std::string ComposeInstallMarker(std::string_view build, std::uint64_t serial,
                                 std::string_view launcherSha256,
                                 const std::vector<const ManifestFile*>& files) {
    std::string text;
    text.reserve(128 + files.size() * 128);
    text.append("#build\t").append(build).append("\n");
    text.append("#serial\t").append(std::to_string(serial)).append("\n");
    text.append("#launcher\t").append(launcherSha256).append("\n");
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ManifestFile& f = *files[k];
        text.append(f.sha256).append("\t").append(MarkerCabinetName(k)).append("\t");
        text.append(f.path).append("\n");
    }
    return text;
}

std::string ComposeLauncherFirstMarker(const InstallManifest& old,
                                       std::string_view newLauncherSha256) {
    std::string text;
    text.reserve(128 + old.files.size() * 128);
    if (!old.build.empty()) text.append("#build\t").append(old.build).append("\n");
    text.append("#serial\t").append(std::to_string(old.serial)).append("\n");
    text.append("#launcher\t").append(newLauncherSha256).append("\n");
    for (const auto& [key, entry] : old.files) {
        text.append(entry.sha256).append("\t").append(entry.cabinetName).append("\t");
        text.append(NarrowPathAscii(entry.path)).append("\n");
    }
    return text;
}

}  // namespace twlauncher
