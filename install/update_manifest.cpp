#include "install/update_manifest.h"

#include <array>
#include <unordered_set>

#include "install/install_error.h"
#include "install/path_rules.h"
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

UpdateManifest ParseUpdateManifest(std::string_view text) {
    if (text.empty()) ThrowRuntimeError("The update manifest is empty.");
    UpdateManifest manifest;
    size_t pos = 0;
    size_t lineNumber = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) ThrowRuntimeError("The update manifest is truncated.");
        std::string_view line = text.substr(pos, lf - pos);
        pos = lf + 1;
        ++lineNumber;

        if (lineNumber == 1) {
            if (line != kManifestHeader) ThrowRuntimeError(kInvalidRow);
            continue;
        }
        // A file row has four fields; a line of more is invalid whatever it holds.
        std::array<std::string_view, 4> f;
        const std::size_t fields = SplitTabsInto(line, f.data(), f.size());
        if (lineNumber == 2) {
            if (fields != 2 || f[0] != "build" || !IsValidBuildId(f[1]))
                ThrowRuntimeError(kInvalidRow);
            manifest.build = std::string(f[1]);
        } else if (lineNumber == 3) {
            if (fields != 2 || f[0] != "serial" || !ParseSerial(f[1], manifest.serial))
                ThrowRuntimeError(kInvalidRow);
        } else if (lineNumber == 4) {
            if (fields != 3 || f[0] != "launcher" || !IsLowerHexSha256(f[1]) ||
                !ParseSize(f[2], manifest.launcherSize)) {
                ThrowRuntimeError(kInvalidRow);
            }
            manifest.launcherSha256 = std::string(f[1]);
        } else {
            if (fields != 4 || f[0] != "file" || !IsLowerHexSha256(f[1]) ||
                !IsSafeRelativePath(f[3])) {
                ThrowRuntimeError(kInvalidRow);
            }
            ManifestFile file;
            if (!ParseSize(f[2], file.size)) ThrowRuntimeError(kInvalidRow);
            file.sha256 = std::string(f[1]);
            file.path = std::string(f[3]);
            std::string key = FoldAscii(file.path);
            if (IsReservedPath(key)) ThrowRuntimeError("The update manifest uses a reserved path.");
            // Published manifests list their files in order, so the end is the usual place.
            const std::size_t before = manifest.files.size();
            manifest.files.emplace_hint(manifest.files.end(), std::move(key), std::move(file));
            if (manifest.files.size() == before)
                ThrowRuntimeError("The update manifest contains duplicate paths.");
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
