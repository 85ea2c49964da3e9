// The marker parser on arbitrary bytes. A marker it accepts must keep one entry per row, must
// survive being rewritten in the launcher-first form and read again (same build, serial and
// rows), and keeping fewer rows must neither change the verdict nor the rows kept.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "install/install_marker.h"
#include "install/path_rules.h"

namespace {

// The text of what parsing with keep throws, or "" when it accepts.
std::string Verdict(std::string_view text, const twlauncher::MarkerRows& keep,
                    twlauncher::InstallManifest& out) {
    // Only std::runtime_error counts as a refusal. Any other exception type leaves this function
    // and ends the fuzz run as a crash, so the parser is held to that one type for bad input.
    try {
        twlauncher::ParseInstallManifest(out, text, keep);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// Counts rows without the parser's help, so that the parser's map size can be checked against it.
// Lines end at LF, one CR before it is dropped, and lines starting with '#' are skipped. A text
// ending in LF adds no extra row: "#build\tx\nrow\r\n" counts 1.
std::size_t CountRows(std::string_view text) {
    std::size_t rows = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A blank line counts as a row, so a blank line the parser let through without an entry
        // would make the two counts differ. The empty test must come first, because front() on an
        // empty view is undefined.
        if (line.empty() || line.front() != '#') ++rows;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    twlauncher::InstallManifest m;
    const std::string verdict = Verdict(text, twlauncher::MarkerRows::All(), m);

    // Written in lower case because it is compared with the map keys, which are ASCII-folded
    // paths.
    constexpr std::string_view kPrefix = "tamblewickdemo\\bin\\";
    twlauncher::InstallManifest none;
    twlauncher::InstallManifest below;
    if (Verdict(text, twlauncher::MarkerRows::None(), none) != verdict ||
        Verdict(text, twlauncher::MarkerRows::Below(kPrefix), below) != verdict) {
        std::abort();
    }
    if (!verdict.empty()) return 0;
    // The map holds one entry per key, so two accepted rows with the same folded path would leave
    // it smaller than the row count and abort here.
    if (m.files.size() != CountRows(text) || !none.files.empty() || none.build != m.build ||
        none.serial != m.serial || none.launcherSha256 != m.launcherSha256) {
        std::abort();
    }
    // Both maps iterate in the same key order, so one pass pairs them: kept moves on only when an
    // entry below the prefix has found its equal.
    auto kept = below.files.begin();
    for (const auto& [key, entry] : m.files) {
        if (key.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        if (kept == below.files.end() || kept->first != key || kept->second.path != entry.path ||
            kept->second.sha256 != entry.sha256) {
            std::abort();
        }
        ++kept;
    }
    // Anything left over is an entry the full parse did not have below the prefix.
    if (kept != below.files.end()) std::abort();

    const std::string launcher(64, 'c');
    std::string rewritten = twlauncher::ComposeLauncherFirstMarker(m, launcher);
    twlauncher::InstallManifest again;
    try {
        twlauncher::ParseInstallManifest(again, rewritten);
    } catch (const std::runtime_error&) {
        std::abort();
    }
    if (again.build != m.build || again.serial != m.serial || again.launcherSha256 != launcher ||
        again.files.size() != m.files.size()) {
        std::abort();
    }
    // The sizes were compared just above, so b cannot run past its end while a is still inside its
    // map.
    for (auto a = m.files.begin(), b = again.files.begin(); a != m.files.end(); ++a, ++b) {
        if (a->first != b->first || a->second.path != b->second.path ||
            a->second.sha256 != b->second.sha256 ||
            a->second.cabinetName != b->second.cabinetName ||
            a->first != twlauncher::FoldAscii(a->second.path)) {
            std::abort();
        }
    }
    return 0;
}
