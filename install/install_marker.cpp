#include "install/install_marker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/path_rules.h"
#include "install/state_file_io.h"
#include "install/text_parts.h"
#include "platform/crypto.h"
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

// The names met so far, compared folded. Markers list their rows in folded order, so while
// every name is greater than the one before it, no name can repeat and none is copied; the
// first name out of order moves every name met into a set.
class FoldedNames {
  public:
    explicit FoldedNames(std::size_t expected) { inOrder_.reserve(expected); }

    // false when the folded name was met before.
    bool Insert(std::string_view name) {
        if (!unordered_) {
            if (inOrder_.empty() || CompareFolded(inOrder_.back(), name) < 0) {
                inOrder_.push_back(name);
                return true;
            }
            unordered_ = true;
            for (std::string_view met : inOrder_) set_.insert(FoldAscii(met));
            std::vector<std::string_view>().swap(inOrder_);
        }
        return set_.insert(FoldAscii(name)).second;
    }

    // While every name met was greater than the one before: the first and the last of them.
    bool InOrder() const { return !unordered_; }
    std::string_view First() const {
        return inOrder_.empty() ? std::string_view() : inOrder_.front();
    }
    std::string_view Last() const {
        return inOrder_.empty() ? std::string_view() : inOrder_.back();
    }
    bool Empty() const { return !unordered_ && inOrder_.empty(); }

  private:
    bool unordered_ = false;
    std::vector<std::string_view> inOrder_;  // views of the parsed text
    std::set<std::string> set_;
};

struct ParseState {
    explicit ParseState(std::size_t expected) : paths(expected), cabinets(expected) {}
    FoldedNames paths;
    FoldedNames cabinets;
    std::array<bool, 4> required{};
};

// Each line of a marker text, without its line end (LF, or CR LF); a last line without one
// counts.
template <typename Visit>
void ForEachMarkerLine(std::string_view text, Visit visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        visit(line);
    }
}

void ParseRow(InstallManifest& out, ParseState& state, const MarkerRows& keep,
              std::string_view line) {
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
        !state.cabinets.Insert(cabinet)) {
        ThrowRuntimeError("Installer manifest has an invalid or duplicate cabinet name.");
    }
    if (IsReservedPath(path)) ThrowRuntimeError("Installer manifest uses a reserved path.");
    if (!state.paths.Insert(path))
        ThrowRuntimeError("Installer manifest contains duplicate paths.");

    const auto& required = RequiredGameFiles();
    for (std::size_t k = 0; k < required.size(); ++k) {
        if (path.size() == required[k].size() && CompareFolded(path, required[k]) == 0)
            state.required[k] = true;
    }
    if (keep.none || !StartsWithFolded(path, keep.prefix)) return;
    // Rows come in key order, so the end is almost always the place of the next one.
    out.files.emplace_hint(
        out.files.end(), FoldAscii(path),
        InstallEntry{WidenAscii(path), std::string(sha256), std::string(cabinet)});
}

}  // namespace

namespace {

// The lines of text parsed into out and state; rows counts the rows. With headers, the header
// lines are also noted there in order.
void ParseLines(InstallManifest& out, ParseState& state, const MarkerRows& keep,
                std::string_view text, std::size_t& rows,
                std::vector<std::string_view>* headers = nullptr) {
    ForEachMarkerLine(text, [&](std::string_view line) {
        if (!line.empty() && line.front() == '#') {
            ParseHeader(out, line);
            if (headers != nullptr) headers->push_back(line);
        } else {
            ParseRow(out, state, keep, line);
            ++rows;
        }
    });
}

// A large marker is checked in parts side by side, each part with its own names met, and the
// parts are joined when each part's names (paths and cabinets) follow those of the part
// before. false, with out untouched, for anything else (a refused line, names out of order,
// no thread to be had): the text is then parsed in order, which finds the same first refusal
// as ever.
bool ParseSideBySide(InstallManifest& out, std::string_view text, const MarkerRows& keep) {
    const std::vector<std::string_view> texts = SplitIntoLineParts(text);
    if (texts.size() < 2) return false;
    struct Part {
        explicit Part(std::string_view t) : text(t), state(0) {}
        std::string_view text;
        ParseState state;
        InstallManifest out;
        std::vector<std::string_view> headers;
        std::size_t rows = 0;
        bool failed = false;
    };
    std::vector<std::unique_ptr<Part>> parts;
    for (std::string_view part : texts) parts.push_back(std::make_unique<Part>(part));
    auto parse = [&](std::size_t k) {
        Part& part = *parts[k];
        try {
            // Sized on the part's own thread: counting the lines is a pass over the part.
            part.state = ParseState(
                static_cast<std::size_t>(std::count(part.text.begin(), part.text.end(), '\n')) + 1);
            ParseLines(part.out, part.state, keep, part.text, part.rows, &part.headers);
        } catch (...) {
            part.failed = true;
        }
    };
    if (!RunPartsSideBySide(parts.size(), parse)) return false;

    // Each part's names must be in order and follow the last names of the parts before.
    // last is the last name met in the parts before (empty: none yet; a name never is).
    auto follows = [](std::string_view& last, const FoldedNames& names) {
        if (!names.InOrder()) return false;
        if (names.Empty()) return true;
        if (!last.empty() && CompareFolded(last, names.First()) >= 0) return false;
        last = names.Last();
        return true;
    };
    std::string_view lastPath, lastCabinet;
    for (const auto& part : parts) {
        if (part->failed || !follows(lastPath, part->state.paths) ||
            !follows(lastCabinet, part->state.cabinets)) {
            return false;
        }
    }
    InstallManifest joined;
    std::size_t rows = 0;
    std::array<bool, 4> required{};
    for (const auto& part : parts) {
        for (std::string_view header : part->headers) ParseHeader(joined, header);
        rows += part->rows;
        for (std::size_t k = 0; k < required.size(); ++k) required[k] |= part->state.required[k];
        auto& files = part->out.files;
        while (!files.empty())
            joined.files.insert(joined.files.end(), files.extract(files.begin()));
    }
    if (rows == 0) ThrowRuntimeError("Installer manifest is empty.");
    for (bool found : required) {
        if (!found) ThrowRuntimeError("Installer manifest is missing a required game file.");
    }
    out = std::move(joined);
    return true;
}

}  // namespace

void ParseInstallManifest(InstallManifest& out, std::string_view text, const MarkerRows& keep) {
    if (ParseSideBySide(out, text, keep)) return;
    out = InstallManifest{};
    ParseState state(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t rows = 0;
    ParseLines(out, state, keep, text, rows);
    if (rows == 0) ThrowRuntimeError("Installer manifest is empty.");
    for (bool found : state.required) {
        if (!found) ThrowRuntimeError("Installer manifest is missing a required game file.");
    }
}

namespace {

// The last parsed marker text: whether it parsed (else its error text), and then its headers
// and the executable folder's rows. The text is known by its SHA-256, or, when it is about to
// be written, kept whole: a text is then compared with it at once, and a read of the file
// compares it block by block instead of reading it whole.
struct RememberedMarker {
    std::string digest;                       // or empty
    std::shared_ptr<const std::string> text;  // or null
    std::string error;
    InstallManifest parsed;
};
std::mutex gRememberedLock;
RememberedMarker gRemembered;

bool Serves(const MarkerRows& keep) {
    return keep.none ||
           (!keep.prefix.empty() &&
            keep.prefix.substr(0, kExecutableFolderPrefix.size()) == kExecutableFolderPrefix);
}

// Under gRememberedLock: the remembered outcome (its error thrown).
void RecallLocked(InstallManifest& out, const MarkerRows& keep) {
    if (!gRemembered.error.empty()) ThrowRuntimeError(gRemembered.error);
    out = InstallManifest{};
    out.build = gRemembered.parsed.build;
    out.launcherSha256 = gRemembered.parsed.launcherSha256;
    out.serial = gRemembered.parsed.serial;
    if (keep.none) return;
    for (const auto& [key, entry] : gRemembered.parsed.files) {
        if (StartsWithFolded(key, keep.prefix)) out.files.emplace_hint(out.files.end(), key, entry);
    }
}

// The remembered outcome when text is the remembered one. digest receives the text's SHA-256
// when it had to be made for the comparison.
bool Recall(std::string_view text, std::string& digest, InstallManifest& out,
            const MarkerRows& keep) {
    std::shared_ptr<const std::string> kept;
    {
        std::lock_guard<std::mutex> guard(gRememberedLock);
        if (gRemembered.text == nullptr && gRemembered.digest.empty()) return false;
        kept = gRemembered.text;
    }
    if (kept != nullptr) {
        if (*kept != text) return false;
        std::lock_guard<std::mutex> guard(gRememberedLock);
        if (gRemembered.text != kept) return false;  // another text was remembered meanwhile
        RecallLocked(out, keep);
        return true;
    }
    digest = twplatform::Sha256Hex(text);
    std::lock_guard<std::mutex> guard(gRememberedLock);
    if (gRemembered.digest.empty() || gRemembered.digest != digest) return false;
    RecallLocked(out, keep);
    return true;
}

// The remembered outcome when the marker file holds the text kept whole.
bool RecallWrittenText(const std::filesystem::path& path, InstallManifest& out,
                       const MarkerRows& keep) {
    std::shared_ptr<const std::string> text;
    {
        std::lock_guard<std::mutex> guard(gRememberedLock);
        text = gRemembered.text;
    }
    if (text == nullptr || text->empty() || !StateFileEquals(path, *text)) return false;
    std::lock_guard<std::mutex> guard(gRememberedLock);
    if (gRemembered.text != text) return false;  // another text was remembered meanwhile
    RecallLocked(out, keep);
    return true;
}

// Remembers the outcome of a text known by its digest or kept whole (one of the two).
void Remember(std::string digest, std::shared_ptr<const std::string> text,
              const InstallManifest* parsed, std::string error) {
    RememberedMarker remembered;
    remembered.digest = std::move(digest);
    remembered.text = std::move(text);
    remembered.error = std::move(error);
    if (parsed != nullptr) {
        remembered.parsed.build = parsed->build;
        remembered.parsed.launcherSha256 = parsed->launcherSha256;
        remembered.parsed.serial = parsed->serial;
        for (auto it = parsed->files.lower_bound(std::string(kExecutableFolderPrefix));
             it != parsed->files.end() &&
             it->first.compare(0, kExecutableFolderPrefix.size(), kExecutableFolderPrefix) == 0;
             ++it) {
            remembered.parsed.files.insert(*it);
        }
    }
    std::lock_guard<std::mutex> guard(gRememberedLock);
    gRemembered = std::move(remembered);
}

}  // namespace

void RememberMarkerText(std::shared_ptr<const std::string> text) {
    try {
        InstallManifest parsed;
        try {
            ParseInstallManifest(parsed, *text, MarkerRows::Below(kExecutableFolderPrefix));
        } catch (const std::exception& e) {
            Remember({}, std::move(text), nullptr, e.what());
            return;
        }
        Remember({}, std::move(text), &parsed, {});
    } catch (...) {
        // Only a speed aid: the text is then parsed when it is read.
    }
}

void ForgetRememberedMarkerText() {
    RememberedMarker gone;
    std::lock_guard<std::mutex> guard(gRememberedLock);
    // An outcome is known by its kept text alone, or by its digest alone.
    if (gRemembered.text != nullptr) std::swap(gRemembered, gone);
}

void ReadInstallMarkerText(const std::filesystem::path& installFolder, std::string& text) {
    std::filesystem::path path = installFolder / kInstallMarkerName;
    EnsureNoLinks(path);
    if (!ReadWholeStateFile(path, 1, kMarkerMaxBytes, text))
        ThrowRuntimeError("Cannot read installation marker.");
}

void ParseInstallMarker(InstallManifest& out, std::string_view text, const MarkerRows& keep) {
    // Only a parse that kept the executable folder's rows can serve later reads.
    const bool remember = keep.prefix.empty() ? !keep.none : keep.prefix == kExecutableFolderPrefix;
    const bool served = Serves(keep);
    if (!remember && !served) {
        ParseInstallManifest(out, text, keep);
        return;
    }
    std::string digest;  // made only for a comparison or to be remembered
    if (served && Recall(text, digest, out, keep)) return;
    try {
        ParseInstallManifest(out, text, keep);
    } catch (const std::exception& e) {
        if (digest.empty()) digest = twplatform::Sha256Hex(text);
        Remember(std::move(digest), nullptr, nullptr, e.what());
        throw;
    }
    if (!remember) return;
    if (digest.empty()) digest = twplatform::Sha256Hex(text);
    Remember(std::move(digest), nullptr, &out, {});
}

bool CheckedMarkerListsPathBelow(std::string_view text,
                                 std::span<const std::string_view> foldedPrefixes) {
    bool found = false;
    ForEachMarkerLine(text, [&](std::string_view line) {
        if (found || (!line.empty() && line.front() == '#')) return;
        const std::string_view path = line.substr(line.find('\t', 65) + 1);
        for (std::string_view prefix : foldedPrefixes)
            found = found || StartsWithFolded(path, prefix);
    });
    return found;
}

void BuildCheckedMarkerRows(InstallManifest& out, std::string_view text) {
    out = InstallManifest{};
    ForEachMarkerLine(text, [&](std::string_view line) {
        if (!line.empty() && line.front() == '#') {
            ParseHeader(out, line);
            return;
        }
        // Checked: the hash, a tab at 64, the cabinet name up to the second tab, the path.
        const std::size_t second = line.find('\t', 65);
        const std::string_view path = line.substr(second + 1);
        out.files.emplace_hint(out.files.end(), FoldAscii(path),
                               InstallEntry{WidenAscii(path), std::string(line.substr(0, 64)),
                                            std::string(line.substr(65, second - 65))});
    });
    Remember(twplatform::Sha256Hex(text), nullptr, &out, {});
}

void ReadInstallMarker(InstallManifest& out, const std::filesystem::path& installFolder,
                       const MarkerRows& keep) {
    if (Serves(keep)) {
        const std::filesystem::path path = installFolder / kInstallMarkerName;
        EnsureNoLinks(path);
        if (RecallWrittenText(path, out, keep)) return;
    }
    std::string text;
    ReadInstallMarkerText(installFolder, text);
    ParseInstallMarker(out, text, keep);
}

namespace {

constexpr std::string_view kCannotFinish = "Cannot finish installation marker.";

}  // namespace

twplatform::FileVersion StageInstallMarker(const std::filesystem::path& workFolder,
                                           std::string_view text) {
    const std::filesystem::path temp = workFolder / kMarkerTempName;
    int error = 0;
    twplatform::FileVersion written;
    twplatform::FileHandle file =
        twplatform::OpenFile(temp, twplatform::OpenMode::CreateAlways, error);
    if (!file.valid()) ThrowRuntimeError(kCannotFinish);
    if (twplatform::WriteAll(file, text.data(), text.size(), temp) != 0 ||
        twplatform::SyncFile(file) != 0 || twplatform::GetFileVersion(file, written) != 0 ||
        file.Close() != 0) {
        ThrowRuntimeError(kCannotFinish);  // the handle closes on the way out
    }
    return written;
}

bool PlaceStagedInstallMarker(const std::filesystem::path& installFolder,
                              const std::filesystem::path& workFolder,
                              const twplatform::FileVersion& staged) {
    const std::filesystem::path temp = workFolder / kMarkerTempName;
    // Still the file staged: not removed or replaced meanwhile (by a link, say), not written to.
    int error = 0;
    twplatform::FileVersion now;
    {
        twplatform::FileHandle file =
            twplatform::OpenFile(temp, twplatform::OpenMode::Read, error, &now);
        if (!file.valid() || !(now == staged)) return false;
    }
    std::filesystem::path marker = installFolder / kInstallMarkerName;
    EnsureNoLinks(marker);
    if (twplatform::MovePath(
            temp, marker, twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough) != 0) {
        ThrowRuntimeError(kCannotFinish);
    }
    return true;
}

void WriteInstallMarker(const std::filesystem::path& installFolder,
                        const std::filesystem::path& workFolder, std::string_view text) {
    if (!PlaceStagedInstallMarker(installFolder, workFolder, StageInstallMarker(workFolder, text)))
        ThrowRuntimeError(kCannotFinish);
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
