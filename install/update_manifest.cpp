#include "install/update_manifest.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>
#include <vector>

#include "install/install_error.h"
#include "install/path_rules.h"
#include "install/text_parts.h"
#include "platform/crypto.h"
#include "resources/update_certificate.h"

namespace twlauncher {
namespace {

constexpr std::string_view kInvalidRow = "The update manifest has an invalid row.";

// True for 1 to 15 ASCII digits; value set.
bool ParseSize(std::string_view text, std::uint64_t& value) { return ParseSerial(text, value); }

// A path that is a file and also a folder of another listed path (letter case folded, the
// launcher's own file included) can never be placed: refused before anything changes, instead
// of failing halfway through the placement. Each folder is looked up once.
void EnsureNoFileIsAFolder(const UpdateManifest& manifest) {
    std::unordered_set<std::string_view> folders;
    std::string_view lastFolder;  // the folder of the row before: its folders are all known
    for (const auto& [key, file] : manifest.files) {
        const std::string_view path = key;
        const std::size_t end = path.rfind('\\');
        const std::string_view folder =
            end == std::string_view::npos ? std::string_view() : path.substr(0, end);
        if (folder == lastFolder) continue;
        lastFolder = folder;
        for (std::size_t slash = path.find('\\'); slash != std::string_view::npos;
             slash = path.find('\\', slash + 1)) {
            const std::string_view folder = path.substr(0, slash);
            if (!folders.insert(folder).second) continue;
            if (manifest.files.count(std::string(folder)) != 0 ||
                CompareFolded(folder, kLauncherFileName) == 0) {
                ThrowRuntimeError(kInvalidRow);
            }
        }
    }
}

}  // namespace

namespace {

// Up to max fields of a line split at its tabs into fields; the count of fields, or max + 1
// when the line has more.
std::size_t SplitTabsInto(std::string_view line, std::string_view* fields, std::size_t max) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (count == max) return max + 1;
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) return count;
        start = tab + 1;
    }
}

}  // namespace

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    fields.reserve(4);  // a file row's count
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

namespace {

using ManifestRows = std::map<std::string, ManifestFile>;

// A file row (line 5 on) added to rows: the text of its refusal, or nullptr.
const char* AddFileRow(std::string_view line, ManifestRows& rows) {
    // A file row has four fields; a line of more is invalid whatever it holds.
    std::array<std::string_view, 4> f;
    const std::size_t fields = SplitTabsInto(line, f.data(), f.size());
    if (fields != 4 || f[0] != "file" || !IsLowerHexSha256(f[1]) || !IsSafeRelativePath(f[3]))
        return kInvalidRow.data();
    ManifestFile file;
    if (!ParseSize(f[2], file.size)) return kInvalidRow.data();
    file.sha256 = std::string(f[1]);
    file.path = std::string(f[3]);
    std::string key = FoldAscii(file.path);
    if (IsReservedPath(key)) return "The update manifest uses a reserved path.";
    // Published manifests list their files in order, so the end is the usual place.
    const std::size_t before = rows.size();
    rows.emplace_hint(rows.end(), std::move(key), std::move(file));
    if (rows.size() == before) return "The update manifest contains duplicate paths.";
    return nullptr;
}

// Whole lines, each ending in LF, added to rows: the text of the first refusal, or nullptr.
const char* AddFileRows(std::string_view text, ManifestRows& rows) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        if (const char* refusal = AddFileRow(text.substr(pos, lf - pos), rows)) return refusal;
        pos = lf + 1;
    }
    return nullptr;
}

// The file rows of a large manifest are parsed in parts side by side, each into a list of its
// own, and the lists are joined when the keys of each part follow those of the part before.
// false, with rows untouched, for anything else (a refused row, parts whose keys do not follow
// one another, no thread to be had): the rows are then parsed in order, which finds the same
// first refusal as ever. text is whole lines, each ending in LF.
bool AddFileRowsSideBySide(std::string_view text, ManifestRows& rows) {
    const std::vector<std::string_view> parts = SplitIntoLineParts(text);
    if (parts.size() < 2) return false;
    std::vector<ManifestRows> lists(parts.size());
    // A failed part: its refusal, or this when it could not be parsed (no memory).
    static constexpr char kNotParsed[] = "";
    std::vector<const char*> refusals(parts.size(), nullptr);
    auto parse = [&](std::size_t k) {
        try {
            refusals[k] = AddFileRows(parts[k], lists[k]);
        } catch (...) {
            refusals[k] = kNotParsed;
        }
    };
    if (!RunPartsSideBySide(parts.size(), parse)) return false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (refusals[k] != nullptr) return false;
        if (k > 0 && !lists[k - 1].empty() && !lists[k].empty() &&
            !(lists[k - 1].rbegin()->first < lists[k].begin()->first)) {
            return false;
        }
    }
    rows = std::move(lists[0]);
    for (std::size_t k = 1; k < lists.size(); ++k) {
        while (!lists[k].empty()) rows.insert(rows.end(), lists[k].extract(lists[k].begin()));
    }
    return true;
}

}  // namespace

UpdateManifest ParseUpdateManifest(std::string_view text) {
    if (text.empty()) ThrowRuntimeError("The update manifest is empty.");
    UpdateManifest manifest;
    size_t pos = 0;
    size_t lineNumber = 0;
    while (pos < text.size()) {
        if (lineNumber == 4 && text.back() == '\n' &&
            AddFileRowsSideBySide(text.substr(pos), manifest.files)) {
            break;
        }
        size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) ThrowRuntimeError("The update manifest is truncated.");
        std::string_view line = text.substr(pos, lf - pos);
        pos = lf + 1;
        ++lineNumber;

        if (lineNumber == 1) {
            if (line != kManifestHeader) ThrowRuntimeError(kInvalidRow);
            continue;
        }
        if (lineNumber > 4) {
            if (const char* refusal = AddFileRow(line, manifest.files)) ThrowRuntimeError(refusal);
            continue;
        }
        std::array<std::string_view, 4> f;
        const std::size_t fields = SplitTabsInto(line, f.data(), f.size());
        if (lineNumber == 2) {
            if (fields != 2 || f[0] != "build" || !IsValidBuildId(f[1]))
                ThrowRuntimeError(kInvalidRow);
            manifest.build = std::string(f[1]);
        } else if (lineNumber == 3) {
            if (fields != 2 || f[0] != "serial" || !ParseSerial(f[1], manifest.serial))
                ThrowRuntimeError(kInvalidRow);
        } else {
            if (fields != 3 || f[0] != "launcher" || !IsLowerHexSha256(f[1]) ||
                !ParseSize(f[2], manifest.launcherSize)) {
                ThrowRuntimeError(kInvalidRow);
            }
            manifest.launcherSha256 = std::string(f[1]);
        }
    }
    if (manifest.files.empty()) ThrowRuntimeError("The update manifest is empty.");
    for (std::string_view required : RequiredGameFiles()) {
        if (manifest.files.find(std::string(required)) == manifest.files.end())
            ThrowRuntimeError("The update manifest is missing a required game file.");
    }
    EnsureNoFileIsAFolder(manifest);
    return manifest;
}

bool VerifyManifestSignature(std::string_view manifest, std::string_view signature) {
    return VerifyManifestSignature(manifest, signature, twresources::UpdateCertificateDer());
}

bool VerifyManifestSignature(std::string_view manifest, std::string_view signature,
                             std::string_view certificateDer) {
    if (certificateDer.empty()) ThrowRuntimeError("The launcher's update certificate is missing.");
    switch (twplatform::VerifyRsaSha256Certificate(certificateDer, manifest, signature)) {
        case twplatform::SignatureCheck::Valid:
            return true;
        case twplatform::SignatureCheck::CertificateInvalid:
            ThrowRuntimeError("The launcher's update certificate is invalid.");
        case twplatform::SignatureCheck::HashUnavailable:
            ThrowRuntimeError("SHA-256 is unavailable.");
        case twplatform::SignatureCheck::Invalid:
            break;
    }
    return false;
}

void EnsureManifestMatchesChannel(const UpdateManifest& manifest, const UpdateChannel& channel) {
    if (manifest.build != channel.build || manifest.serial != channel.serial)
        ThrowRuntimeError("The update manifest does not match the update channel.");
}

}  // namespace twlauncher
