/*
 * Refuses links by walking a path upward as text, one attribute read per element, and builds the
 * creation, removal and detection of an install folder on that walk. NormalizeInstallFolder turns
 * a chosen folder into a tested absolute path, and DetectInstallation starts from its result
 * before looking up listed names below it. LinkTester keeps the folders it has passed between
 * calls; the other functions read the file system afresh each time.
 */
#include "install/folder_rules.h"

#include <string>
#include <string_view>
#include <vector>

#include "install/install_error.h"
#include "install/install_marker.h"
#include "install/path_rules.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kGameFolderName = "TamblewickDemo";
constexpr std::string_view kGameExecutable = "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe";

constexpr std::string_view kNotAbsolute = "Choose an absolute local install folder.";
constexpr std::string_view kTraversal = "Install folder cannot contain parent traversal.";
constexpr std::string_view kBelowRoot = "Choose a folder below the drive root.";
constexpr std::string_view kLinkFound = "Install path contains a link or junction.";
constexpr std::string_view kCannotInspect = "Cannot inspect install path.";

// Everything before the last "/", with the "/" before it dropped; the parent of "/" is "/".
// Empty for a relative path with one element.
std::string ParentText(const std::string& path) {
    // "/a//b" has its last slash at 3, end steps back to 2, and the parent is "/a". For "/a" end
    // is 0, which gives "/".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return "/";
    return path.substr(0, end);
}

// Works depth first, because a folder can be removed only once its entries are gone. A path whose
// attributes cannot be read is left alone.
void RemoveTreeNoFollow(const fs::path& path) {
    twplatform::PathAttributes attrs;
    if (twplatform::ReadPathAttributes(path, attrs) != 0) return;
    if (!attrs.directory) {
        twplatform::RemoveFile(path);
        return;
    }
    std::vector<std::string> names;
    twplatform::ListDirectory(path, names);
    for (const auto& name : names) RemoveTreeNoFollow(path / name);
    // A folder can still hold an entry that was being removed by someone else; try a few times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int err = twplatform::RemoveDirectory(path);
        // Success also leaves the loop; only these two errors are worth another try, and the tries
        // follow each other without a pause.
        if (err != twplatform::kErrorDirNotEmpty && err != twplatform::kErrorAccessDenied) break;
    }
}

}  // namespace

void EnsureNoLinks(const fs::path& path) {
    std::string cur = path.native();
    while (!cur.empty()) {
        twplatform::PathAttributes attrs;
        int err = twplatform::GetPathAttributes(cur, attrs);
        if (err == 0 && attrs.link) ThrowRuntimeError(kLinkFound);
        if (err != 0 && err != twplatform::kErrorFileNotFound &&
            err != twplatform::kErrorPathNotFound) {
            ThrowRuntimeError(kCannotInspect);
        }
        std::string parent = ParentText(cur);
        // "/" is its own parent, so this ends the walk of an absolute path; a relative one ends
        // when ParentText gives an empty string.
        if (parent == cur) break;
        cur = parent;
    }
}

int LinkTester::Test(const fs::path& path, twplatform::PathAttributes& attributes) {
    const int own = twplatform::GetPathAttributes(path, attributes);
    if (own == 0 && attributes.link) ThrowRuntimeError(kLinkFound);
    if (own != 0 && own != twplatform::kErrorFileNotFound && own != twplatform::kErrorPathNotFound) {
        ThrowRuntimeError(kCannotInspect);
    }
    TestFolders(path);
    return own;
}

void LinkTester::TestFolders(const fs::path& path) {
    const std::string& text = path.native();
    std::vector<std::string> found;  // real directories met on this walk, lowest first
    std::string cur = ParentText(text);
    // Only a path such as "/" is its own parent, and then there is no folder above it to test.
    if (cur == text) return;
    // A remembered folder ends the walk, since it was stored only after its whole chain had
    // passed.
    while (!cur.empty() && soundFolders_.count(cur) == 0) {
        twplatform::PathAttributes attrs;
        int err = twplatform::GetPathAttributes(cur, attrs);
        if (err == 0 && attrs.link) ThrowRuntimeError(kLinkFound);
        if (err != 0 && err != twplatform::kErrorFileNotFound &&
            err != twplatform::kErrorPathNotFound) {
            ThrowRuntimeError(kCannotInspect);
        }
        // A missing folder is not noted, as a link could be created there later. A throw further
        // up drops the notes of this walk with the local vector.
        if (err == 0 && attrs.directory) found.push_back(cur);
        std::string parent = ParentText(cur);
        if (parent == cur) break;
        cur = std::move(parent);
    }
    // Only now is every folder above each of them known to be sound.
    for (std::string& folder : found) soundFolders_.insert(std::move(folder));
}

fs::path NormalizeInstallFolder(const fs::path& folder) {
    const std::string& text = folder.native();
    if (text.empty() || text[0] != '/') ThrowRuntimeError(kNotAbsolute);

    std::vector<std::string> elements;
    size_t start = 0;
    // With "<=" a trailing "/" yields one last empty element, which is dropped:
    // "/home//u/./Games/" becomes "/home/u/Games".
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string element = text.substr(start, end - start);
        // Only a whole element counts, so "a..b" passes. Dropping ".." as text could name another
        // folder than the system would reach through a link.
        if (element == "..") ThrowRuntimeError(kTraversal);
        if (!element.empty() && element != ".") elements.push_back(std::move(element));
        start = end + 1;
    }
    if (elements.empty()) ThrowRuntimeError(kBelowRoot);

    std::string normal;
    for (const auto& element : elements) normal += "/" + element;
    if (twplatform::IsOnNetworkFileSystem(normal)) ThrowRuntimeError(kNotAbsolute);

    // The folders above the named one are taken as the system resolves them, once; from here
    // on every link, the named folder itself included, is refused.
    fs::path named = normal;
    // The last element is joined unresolved, so that EnsureNoLinks still sees a link standing
    // there.
    fs::path result = twplatform::ResolveExistingPrefix(named.parent_path()) / named.filename();
    EnsureNoLinks(result);
    return result;
}

void CreateInstallFolder(const fs::path& folder) {
    EnsureNoLinks(folder);
    int err = twplatform::CreateDirectories(folder);
    twplatform::PathAttributes attrs;
    if (err != 0 || twplatform::GetPathAttributes(folder, attrs) != 0 || !attrs.directory) {
        ThrowRuntimeError("Cannot create install folder.");
    }
    // Tested again because a link could have appeared in the chain while the folders were being
    // created.
    EnsureNoLinks(folder);
}

fs::path DefaultInstallFolder() {
    fs::path base = twplatform::UserDataHome();
    if (base.empty()) ThrowRuntimeError("Cannot find Local AppData.");
    return base / "TamblewickLodestar";
}

bool IsPlainFile(const fs::path& path) {
    EnsureNoLinks(path);
    twplatform::PathAttributes attrs;
    // Links and special files have already thrown in EnsureNoLinks, so what is left and is no
    // folder is a regular file.
    return twplatform::GetPathAttributes(path, attrs) == 0 && !attrs.directory;
}

bool IsPlainDirectory(const fs::path& path) {
    twplatform::PathAttributes attrs;
    return twplatform::GetPathAttributes(path, attrs) == 0 && attrs.directory && !attrs.link;
}

std::uint64_t GetInstalledFileSize(const fs::path& path) {
    twplatform::PathAttributes attrs;
    if (twplatform::GetPathAttributes(path, attrs) != 0)
        ThrowRuntimeError("Cannot inspect an installed file.");
    return attrs.size;
}

bool GetFileFacts(const fs::path& path, std::uint64_t& size, std::uint64_t& lastWrite) {
    twplatform::PathAttributes attrs;
    // On false, size and lastWrite keep the caller's values.
    if (twplatform::GetPathAttributes(path, attrs) != 0 || attrs.directory || attrs.link) {
        return false;
    }
    size = attrs.size;
    lastWrite = attrs.lastWrite;
    return true;
}

void RemoveTreeQuietly(const fs::path& path) {
    // A link at the path or above it throws here, before anything is removed.
    EnsureNoLinks(path);
    RemoveTreeNoFollow(path);
}

bool DetectInstallation(const fs::path& folder) {
    try {
        fs::path root = NormalizeInstallFolder(folder);
        fs::path gameFolder = twplatform::ResolveListedPath(root, kGameFolderName);
        EnsureNoLinks(gameFolder);
        twplatform::PathAttributes gameAttrs;
        // Kept until the listed files have been tried: a link met on the way to one of them
        // throws, and the answer is then false even with the game folder present.
        bool gameFolderIsDir =
            twplatform::ReadPathAttributes(gameFolder, gameAttrs) == 0 && gameAttrs.directory;
        for (std::string_view listed : {kLauncherFileName, kInstallMarkerName, kGameExecutable}) {
            if (IsPlainFile(twplatform::ResolveListedPath(root, listed))) return true;
        }
        return gameFolderIsDir;
    } catch (...) {
        return false;
    }
}

}  // namespace twlauncher
