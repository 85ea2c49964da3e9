// The read-only installation queries. They run on the window thread and in the crash watcher,
// so every failure becomes the query's fixed answer instead of an exception.
#include <exception>

#include "install/folder_rules.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/path_classes.h"
#include "install/path_rules.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

// The marker of a normalised folder when it is a plain file; false when there is none.
bool ReadMarkerIfPresent(const fs::path& folder, InstallManifest& marker,
                         const MarkerRows& keep = MarkerRows::All()) {
    fs::path root = NormalizeInstallFolder(folder);
    fs::path path = root / kInstallMarkerName;
    EnsureNoLinks(path);
    if (!IsPlainFile(path)) return false;
    ReadInstallMarker(marker, root, keep);
    return true;
}

template <typename Pred>
bool ListsAny(const InstallManifest& marker, Pred pred) {
    for (const auto& [key, entry] : marker.files) {
        if (pred(key)) return true;
    }
    return false;
}

}  // namespace

bool IsStonemarkInstalled(const fs::path& installFolder) {
    try {
        InstallManifest marker;
        if (!ReadMarkerIfPresent(installFolder, marker)) return false;
        return ListsAny(marker, [](std::string_view key) { return IsStonemarkPath(key); });
    } catch (...) {
        return false;
    }
}

bool IsMosslingInstalled(const fs::path& installFolder) {
    // Without a marker nobody has chosen against Mossling yet, so it counts as wanted.
    try {
        InstallManifest marker;
        if (!ReadMarkerIfPresent(installFolder, marker)) return true;
        return ListsAny(marker, [](std::string_view key) { return IsMosslingPath(key); });
    } catch (...) {
        return true;
    }
}

std::string GetInstalledBuild(const fs::path& installFolder) {
    try {
        InstallManifest marker;
        // Every row is still checked: a marker that does not parse names no build.
        if (!ReadMarkerIfPresent(installFolder, marker, MarkerRows::None())) return {};
        return WidenAscii(marker.build);
    } catch (...) {
        return {};
    }
}

void GetAddonDiskUsage(const fs::path& installFolder, std::uint64_t& stonemarkBytes,
                       std::uint64_t& mosslingBytes) {
    stonemarkBytes = 0;
    mosslingBytes = 0;
    try {
        fs::path root = NormalizeInstallFolder(installFolder);
        std::uint64_t stonemark = 0, mossling = 0;
        for (const auto& [key, stamp] : ReadStamps(root)) {
            if (IsStonemarkPath(key)) {
                stonemark += stamp.size;
            } else if (IsMosslingPath(key)) {
                mossling += stamp.size;
            }
        }
        stonemarkBytes = stonemark;
        mosslingBytes = mossling;
    } catch (...) {
    }
}

}  // namespace twlauncher
