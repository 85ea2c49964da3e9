#include "install/verification.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/path_classes.h"
#include "install/path_rules.h"
#include "platform/fs.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

// Quick mode looks only at the game's executable folder, where a swapped file does harm.
constexpr std::string_view kQuickPrefix = kExecutableFolderPrefix;
constexpr std::string_view kExecutableFolder = "TamblewickDemo\\Bin\\x64";
constexpr std::string_view kOldFilesFolder = ".tw-old-files";

bool IsForeignExtension(const std::string& name) {
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = FoldAscii(name.substr(dot));
    return ext == ".dll" || ext == ".exe" || ext == ".asi";
}

// The folder text with one "/" after it, so that relative paths can be cut off full ones.
std::string RootPrefix(const fs::path& folder) {
    std::string root = folder.native();
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

// Readable, and neither a folder nor a link.
bool IsPresentFile(const fs::path& path) {
    twplatform::PathAttributes attrs;
    return twplatform::GetPathAttributes(path, attrs) == 0 && !attrs.directory;
}

// The answer for one listed file found by its attributes (a missing file, a folder, a link
// somewhere on its path), and for a file whose stamp does not vouch for it, by its hash: empty
// when the file is intact. The listed letter case first; only a file not found that way is
// looked up.
std::string CheckListedFileByAttributes(twplatform::ListedPathResolver& resolver, LinkTester& links,
                                        const StampMap& stamps, const std::string& key,
                                        const InstallEntry& entry) {
    fs::path file = resolver.ResolveFolder(entry.path);
    twplatform::PathAttributes attrs;
    int error = links.Test(file, attrs);
    if (error != 0) {
        fs::path found = resolver.Resolve(entry.path);
        if (found != file) {
            file = std::move(found);
            error = links.Test(file, attrs);
        }
    }
    if (error != 0 || attrs.directory) {
        return "Missing game file: " + entry.path;
    }
    if (!StampMatches(stamps, key, entry.sha256, attrs.size, attrs.lastWrite) &&
        HashTestedFile(file, true) != entry.sha256) {
        return "Damaged game file: " + entry.path;
    }
    return {};
}

std::string VerifyOrThrow(const fs::path& installFolder, bool full) {
    fs::path folder = NormalizeInstallFolder(installFolder);

    fs::path launcher = folder / kLauncherFileName;
    EnsureNoLinks(launcher);
    if (!IsPresentFile(launcher)) return "Installed launcher is missing.";

    fs::path markerPath = folder / kInstallMarkerName;
    EnsureNoLinks(markerPath);
    if (!IsPresentFile(markerPath)) return "Installation is incomplete.";

    // Quick mode checks every row of the marker but keeps only the executable folder's.
    InstallManifest marker;
    try {
        ReadInstallMarker(marker, folder,
                          full ? MarkerRows::All() : MarkerRows::Below(kQuickPrefix));
    } catch (const std::exception&) {
        return "Installation needs repair.";
    }

    if (!marker.launcherSha256.empty() && HashTestedFile(launcher, true) != marker.launcherSha256) {
        return "Installed launcher needs repair.";
    }

    twplatform::ListedPathResolver resolver(folder);
    LinkTester links;
    if (full) {
        // Every file is hashed, in the marker's order, while a second thread opens and reads
        // the files ahead: one open that follows no link and finds a regular file serves the
        // link test, the presence test and the hash, and only the folders above it remain to be
        // tested. A path where no such file opens takes the steps by attributes for its answer.
        std::vector<std::pair<const std::string*, const InstallEntry*>> rows;
        rows.reserve(marker.files.size());
        for (const auto& [key, entry] : marker.files) {
            if (!IsVolatilePath(key)) rows.emplace_back(&key, &entry);
        }
        const StampMap noStamps;
        std::string answer;
        HashListedFilesAhead(
            folder, rows.size(),
            [&](std::size_t row) { return std::string_view(rows[row].second->path); },
            [&](std::size_t row, const std::optional<std::string>& sha256) {
                const auto& [key, entry] = rows[row];
                if (sha256) {
                    if (*sha256 != entry->sha256) answer = "Damaged game file: " + entry->path;
                } else {
                    answer = CheckListedFileByAttributes(resolver, links, noStamps, *key, *entry);
                }
                return answer.empty();
            });
        return answer;
    }

    // Quick mode looks only at the executable folder, so only its stamps are kept: with a large
    // build the whole list would add to the update's peak memory twice. The files of one folder
    // share the lookup of their folder and the link tests above it; each file's own attributes
    // are read once and serve the link test, the presence test and the stamp.
    const StampMap stamps = ReadStamps(folder, kQuickPrefix);
    for (const auto& [key, entry] : marker.files) {
        if (key.compare(0, kQuickPrefix.size(), kQuickPrefix) != 0) continue;
        if (IsVolatilePath(key)) continue;
        std::string answer = CheckListedFileByAttributes(resolver, links, stamps, key, entry);
        if (!answer.empty()) return answer;
    }
    return {};
}

}  // namespace

std::string VerifyInstallation(const fs::path& installFolder, bool full) {
    try {
        return VerifyOrThrow(installFolder, full);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Installation needs repair.";
    }
}

std::vector<fs::path> ListForeignBinaries(const fs::path& installFolder,
                                          const ListedPathPredicate& isListed) {
    std::vector<fs::path> result;
    const std::string root = RootPrefix(installFolder);
    fs::path bin = twplatform::ResolveListedPath(installFolder, kExecutableFolder);
    std::vector<std::string> names;
    twplatform::ListDirectory(bin, names);  // a listing that stops early keeps what it read
    for (const auto& name : names) {
        fs::path full = bin / name;
        twplatform::PathAttributes attrs;
        if (twplatform::ReadPathAttributes(full, attrs) != 0 || attrs.link || attrs.directory) {
            continue;
        }
        if (!IsForeignExtension(name)) continue;
        if (full.native().compare(0, root.size(), root) != 0) continue;
        std::string rel = FoldPathKeyWide(NarrowPathAscii(full.native().substr(root.size())));
        if (!isListed(rel)) result.push_back(full);
    }
    return result;
}

void MoveForeignBinariesAside(const fs::path& installFolder, const ListedPathPredicate& isListed) {
    try {
        const std::string root = RootPrefix(installFolder);
        for (const auto& path : ListForeignBinaries(installFolder, isListed)) {
            try {
                fs::path target =
                    installFolder / kOldFilesFolder / path.native().substr(root.size());
                EnsureNoLinks(target);
                twplatform::CreateDirectories(target.parent_path());
                twplatform::MovePath(
                    path, target, twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough);
            } catch (const std::exception&) {
                // A binary that cannot be moved stays where it is.
            }
        }
    } catch (...) {
    }
}

std::vector<std::string> FindForeignGameModules(const fs::path& installFolder) {
    try {
        fs::path folder = NormalizeInstallFolder(installFolder);
        InstallManifest marker;
        ReadInstallMarker(marker, folder);
        std::vector<std::string> names;
        for (const auto& path : ListForeignBinaries(folder, [&](std::string_view key) {
                 return marker.files.find(std::string(key)) != marker.files.end();
             })) {
            names.push_back(path.filename().string());
        }
        return names;
    } catch (...) {
        return {};
    }
}

}  // namespace twlauncher
