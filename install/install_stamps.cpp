#include "install/install_stamps.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "install/folder_rules.h"
#include "install/path_classes.h"
#include "install/path_rules.h"
#include "install/state_file_io.h"
#include "platform/fs.h"

namespace twlauncher {
namespace {

constexpr std::uint64_t kMaxStampsBytes = 67108864;

bool AllDigits(std::string_view s, size_t minLen, size_t maxLen) {
    if (s.size() < minLen || s.size() > maxLen) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Decimal digits to a 64-bit number; throws std::out_of_range beyond 64 bits.
std::uint64_t ToUint64(std::string_view digits) {
    std::uint64_t v = 0;
    for (char c : digits) {
        auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) throw std::out_of_range("stamp value beyond 64 bits");
        v = v * 10 + d;
    }
    return v;
}

}  // namespace

StampMap ParseStamps(std::string_view text, std::string_view prefix) {
    StampMap stamps;
    size_t pos = 0;
    while (true) {
        size_t lf = text.find('\n', pos);
        // Text after the last LF is an unfinished line and is skipped like any bad line.
        if (lf == std::string_view::npos) break;
        std::string_view line = text.substr(pos, lf - pos);
        pos = lf + 1;

        size_t t1 = line.find('\t');
        if (t1 != 64) continue;
        size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        size_t t3 = line.find('\t', t2 + 1);
        if (t3 == std::string_view::npos) continue;
        std::string_view sha256 = line.substr(0, 64);
        std::string_view size = line.substr(t1 + 1, t2 - t1 - 1);
        std::string_view lastWrite = line.substr(t2 + 1, t3 - t2 - 1);
        // A line of another path matters only when its count could be beyond 64 bits (20
        // digits): the rest of its checks can then be skipped.
        if (lastWrite.size() != 20 && line.substr(t3 + 1, prefix.size()) != prefix) continue;
        if (!IsLowerHexSha256(sha256) || !AllDigits(size, 1, 15) || !AllDigits(lastWrite, 1, 20))
            continue;
        // Numbers are converted first, so a count beyond 64 bits damages the whole file
        // whatever its path.
        Stamp stamp{ToUint64(size), ToUint64(lastWrite), {}};
        std::string_view path = line.substr(t3 + 1);
        if (path.substr(0, prefix.size()) != prefix) continue;
        stamp.sha256.assign(sha256);
        // The file is written in key order, so the end is almost always the place.
        stamps.insert_or_assign(stamps.end(), std::string(path), std::move(stamp));
    }
    return stamps;
}

namespace {

// A stamps text about to be written, with its stamps below one prefix, so the reads that follow
// the write can compare the file with it instead of reading and parsing it whole.
struct RememberedStamps {
    std::shared_ptr<const std::string> text;  // or null
    std::string prefix;
    StampMap stamps;
};
std::mutex gRememberedLock;
RememberedStamps gRemembered;

// The remembered stamps below prefix when the stamps file holds the remembered text.
std::optional<StampMap> RecallWrittenStamps(const std::filesystem::path& path,
                                            std::string_view prefix) {
    RememberedStamps remembered;
    {
        std::lock_guard<std::mutex> guard(gRememberedLock);
        if (gRemembered.text == nullptr || gRemembered.prefix != prefix) return std::nullopt;
        remembered.text = gRemembered.text;
    }
    if (!StateFileEquals(path, *remembered.text)) return std::nullopt;
    std::lock_guard<std::mutex> guard(gRememberedLock);
    if (gRemembered.text != remembered.text) return std::nullopt;
    return gRemembered.stamps;
}

}  // namespace

void RememberStampsText(std::shared_ptr<const std::string> text, std::string_view prefix) {
    try {
        RememberedStamps remembered;
        if (text->empty() || text->size() > kMaxStampsBytes) return;
        try {
            remembered.stamps = ParseStamps(*text, prefix);
        } catch (...) {
            // Read back, the file counts as damaged: no stamps.
        }
        remembered.text = std::move(text);
        remembered.prefix = std::string(prefix);
        std::lock_guard<std::mutex> guard(gRememberedLock);
        gRemembered = std::move(remembered);
    } catch (...) {
        // Only a speed aid: the file is then read whole.
    }
}

void ForgetRememberedStamps() {
    RememberedStamps none;
    std::lock_guard<std::mutex> guard(gRememberedLock);
    std::swap(gRemembered, none);
}

StampMap ReadStamps(const std::filesystem::path& installFolder, std::string_view prefix) {
    try {
        std::filesystem::path path = installFolder / kStampsName;
        EnsureNoLinks(path);
        if (std::optional<StampMap> recalled = RecallWrittenStamps(path, prefix)) {
            return std::move(*recalled);
        }
        std::string text;
        if (!ReadWholeStateFile(path, 1, kMaxStampsBytes, text)) return {};
        return ParseStamps(text, prefix);
    } catch (...) {
        // A damaged stamps file only costs hashing time: treat it as none.
        return {};
    }
}

void WriteStamps(const std::filesystem::path& installFolder,
                 const std::vector<StampSource>& sources) {
    std::vector<StampSourceView> views;
    views.reserve(sources.size());
    for (const StampSource& s : sources) {
        views.push_back(
            StampSourceView{s.path, s.listedPath, s.sha256, s.factsKnown, s.size, s.lastWrite});
    }
    WriteStampsText(installFolder, ComposeStamps(installFolder, views));
}

std::string ComposeStamps(const std::filesystem::path& installFolder,
                          std::span<const StampSourceView> sources) {
    std::string text;
    text.reserve(sources.size() * 128);
    twplatform::ListedPathResolver resolver(installFolder);
    for (const StampSourceView& s : sources) {
        if (IsVolatilePath(s.path)) continue;
        std::uint64_t size = s.size, lastWrite = s.lastWrite;
        // Facts read after the hash became known could belong to a later version of the
        // file; the ones the caller saw with the hash are never newer than it.
        if (!s.factsKnown) {
            // The listed letter case first; only a file not found that way is looked up.
            const std::filesystem::path exact = resolver.ResolveFolder(s.listedPath);
            if (!GetFileFacts(exact, size, lastWrite)) {
                const std::filesystem::path found = resolver.Resolve(s.listedPath);
                if (found == exact || !GetFileFacts(found, size, lastWrite)) continue;
            }
        }
        char numbers[48];
        char* end = std::to_chars(numbers, numbers + 20, size).ptr;
        *end++ = '\t';
        end = std::to_chars(end, end + 20, lastWrite).ptr;
        text.append(s.sha256).append("\t").append(numbers, end).append("\t");
        text.append(s.path).append("\n");
    }
    return text;
}

void WriteStampsText(const std::filesystem::path& installFolder, std::string_view text) {
    std::filesystem::path stamps = installFolder / kStampsName;
    // A link planted under the name is replaced by the move, never followed.
    EnsureNoLinks(installFolder);
    std::filesystem::path temp = installFolder / kStampsTempName;
    {
        int error = 0;
        twplatform::FileHandle file =
            twplatform::OpenFile(temp, twplatform::OpenMode::CreateAlways, error);
        if (!file.valid() || twplatform::WriteAll(file, text.data(), text.size(), temp) != 0) {
            file.Close();
            twplatform::RemoveFile(temp);
            return;
        }
    }
    // A lost stamps file only costs time, so no flush and no write-through here.
    if (twplatform::MovePath(temp, stamps, twplatform::kMoveReplaceExisting) != 0)
        twplatform::RemoveFile(temp);
}

void DeleteStamps(const std::filesystem::path& installFolder) {
    // The folders above are tested; the name itself is removed whatever it is, so a link
    // planted as the stamps file goes (never followed) instead of stopping every update.
    EnsureNoLinks(installFolder);
    twplatform::RemoveFile(installFolder / kStampsName);
}

bool StampMatchesFile(const StampMap& stamps, std::string_view path,
                      const std::filesystem::path& fullPath, std::string_view sha256) {
    auto it = stamps.find(path);
    if (it == stamps.end() || it->second.sha256 != sha256) return false;
    std::uint64_t size = 0, lastWrite = 0;
    if (!GetFileFacts(fullPath, size, lastWrite)) return false;
    return size == it->second.size && lastWrite == it->second.lastWrite;
}

bool StampMatches(const StampMap& stamps, std::string_view path, std::string_view sha256,
                  std::uint64_t size, std::uint64_t lastWrite) {
    auto it = stamps.find(path);
    if (it == stamps.end()) return false;
    const Stamp& s = it->second;
    return s.sha256 == sha256 && s.size == size && s.lastWrite == lastWrite;
}

}  // namespace twlauncher
