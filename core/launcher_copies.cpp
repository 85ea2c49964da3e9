/*
 * Decides whether this process is the installed launcher copy and acts on the answer: a copy
 * started elsewhere may hand its work to the installed one, and the installed one may overwrite an
 * outdated copy or note that it runs a new build. Identity is tested by file, not by path text,
 * and nearly every action here starts with that test. The release file links two steps:
 * DetectLauncherUpdated compares its tag with this build, and RecordLauncherRelease then stores
 * the new tag, so detection has to come first.
 */
#include "core/launcher_copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/app_state.h"
#include "core/state_files.h"
#include "install/folder_rules.h"
#include "install/cabinet_installer.h"
#include "install/installer_payload.h"
#include "platform/files.h"
#include "platform/launcher_image.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

// Compares device and inode after following links, so two paths to one file match and a
// byte-identical second file does not. A path that cannot be read matches nothing.
bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reading by word drops the CR LF that RecordLauncherRelease writes after the tag. An unreadable
// or blank file gives an empty word.
std::string FirstWord(const fs::path& file) {
    auto text = twplatform::ReadFileToString(file);
    if (!text) return {};
    std::istringstream in(*text);
    std::string word;
    in >> word;
    return word;
}

}  // namespace

fs::path InstalledCopyPath() { return fs::path(App().options.installDir) / "Play Tamblewick.exe"; }

bool IsRunningInstalledCopy() {
    try {
        return SameFile(twplatform::OwnExePath(), InstalledCopyPath());
    } catch (...) {
        return false;
    }
}

// For example "/games/tw//" becomes "/games/tw", and "///" becomes "/".
std::string TrimTrailingSeparators(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::vector<std::string> HandOffArguments() {
    const LauncherOptions& o = App().options;
    std::vector<std::string> args = {InstalledCopyPath().string(), "--install-dir",
                                     TrimTrailingSeparators(o.installDir), "--update-url",
                                     o.updateUrl};
    if (o.noUpdate) args.push_back("--no-update");
    // A wish of -1 matches neither test, so the installed copy receives no word for that add-on.
    if (o.stonemarkWanted == 1) args.push_back("--stonemark");
    if (o.stonemarkWanted == 0) args.push_back("--no-stonemark");
    if (o.mosslingWanted == 1) args.push_back("--mossling");
    if (o.mosslingWanted == 0) args.push_back("--no-mossling");
    if (!o.replaceCopy.empty()) {
        args.push_back("--replace-copy");
        args.push_back(TrimTrailingSeparators(o.replaceCopy));
    }
    return args;
}

// Every early return of false leaves this process to carry on by itself, including a failed start
// of the child. The exit code is set only once the child is running.
bool HandOffToInstalledLauncher() {
    AppState& app = App();
    const LauncherOptions& o = app.options;
    if (o.install || o.play) return false;
    if (!HasInstallerPayload() && !o.installDirFromRegistry) return false;
    // Without this test the installed copy would start itself again.
    if (IsRunningInstalledCopy()) return false;
    if (!DetectInstallation(o.installDir) || InstallerShouldRun(o.installDir)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(InstalledCopyPath(), ec)) return false;

    twplatform::SpawnRequest req;
    req.argv = HandOffArguments();
    req.workDir = o.installDir;
    int error = 0;
    auto child = twplatform::SpawnProcess(req, error);
    if (!child) return false;
    twplatform::ReleaseProcess(*child);
    app.exitCode = 0;
    return true;
}

bool IsSlimLauncherFile(const fs::path& path) {
    if (!twplatform::AsciiEqualsIgnoreCase(path.extension().string(), ".exe")) return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    // A development build folder is never touched.
    if (fs::exists(path.parent_path() / "BuildConfig.h", ec) || ec) return false;
    auto info = twplatform::ReadLauncherImage(path);
    if (!info || info->internalName != "TamblewickLauncher") return false;
    return !info->HasPayload();
}

// Sizes are compared first, so files of different length are never read. Equal sizes are then
// compared in blocks of 65536 bytes.
bool FilesEqual(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    auto sa = fs::file_size(a, ea);
    auto sb = fs::file_size(b, eb);
    if (ea || eb || sa != sb) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::string ba(65536, '\0'), bb(65536, '\0');
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const auto na = fa.gcount(), nb = fb.gcount();
        if (na != nb) return false;
        // Zero bytes from both streams means equal only when both reached their end; a read error
        // also yields zero bytes.
        if (na == 0) return fa.eof() && fb.eof();
        if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
        if (fa.bad() || fb.bad()) return false;
    }
}

std::string ReplaceOtherLauncherCopy() {
    AppState& app = App();
    const fs::path target = app.options.replaceCopy;
    app.options.replaceCopy.clear();  // used at most once per process
    if (target.empty() || !IsRunningInstalledCopy()) return {};
    fs::path self;
    try {
        self = twplatform::OwnExePath();
    } catch (...) {
        return {};
    }
    if (SameFile(target, self) || !IsSlimLauncherFile(target)) return {};
    if (FilesEqual(target, self)) return {};

    // The new bytes are staged beside the target, "x.exe" as "x.exe.new", so the rename stays
    // within one folder and swaps the file in one step. A failed copy leaves the target as it was.
    fs::path fresh = target;
    fresh += ".new";
    std::error_code ec;
    fs::copy_file(self, fresh, fs::copy_options::overwrite_existing, ec);
    if (ec) return {};
    fs::permissions(fresh, fs::perms(0755), ec);
    // Up to 30 attempts with a pause of 500 ms after each failure give about 15 seconds; a cancel
    // request ends the wait early.
    for (int attempt = 0; attempt < 30 && !app.cancelRequested.load(); ++attempt) {
        if (::rename(fresh.c_str(), target.c_str()) == 0) {
            twplatform::SyncDirectory(target.parent_path());
            return target.filename().string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    fs::remove(fresh, ec);
    return {};
}

fs::path LauncherReleasePath() { return ContentFolderPath() / "launcher-release.txt"; }

void DetectLauncherUpdated() {
    if (!IsRunningInstalledCopy()) return;
    const std::string word = FirstWord(LauncherReleasePath());
    if (!word.empty()) {
        // Any difference counts as an update, so going back to an older build sets the flag too.
        App().launcherUpdated = word != BuildTag();
        return;
    }
    // With no recorded tag, a leftover such as ".tw-old-launcher-1.exe" in the install folder is
    // taken as the sign of an update.
    bool found = false;
    std::error_code ec;
    for (fs::directory_iterator it(App().options.installDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".tw-old-launcher-", 0) == 0 && name.size() >= 4 &&
            name.compare(name.size() - 4, 4, ".exe") == 0) {
            found = true;
            break;
        }
    }
    App().launcherUpdated = found;
}

void RecordLauncherRelease() {
    if (!IsRunningInstalledCopy()) return;
    // The file is written only when the tag changes, not at each start.
    if (FirstWord(LauncherReleasePath()) == BuildTag()) return;
    std::error_code ec;
    fs::create_directories(ContentFolderPath(), ec);
    twplatform::WriteFileAtomically(LauncherReleasePath(), twplatform::ToCrLf(BuildTag() + "\n"));
}

}  // namespace twlauncher
