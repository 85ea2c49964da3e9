// The stamps file ".tw-install-stamps": for each installed file the size and last-write time
// it had when its hash was known, so an unchanged file is trusted without hashing it again.
// Only a speed aid: any trouble reading it counts as no stamps at all.
//
// Format: one LF-ended line per file:
//   <sha256><TAB><size><TAB><last-write count><TAB><folded path>
// The path is the rest of the line, unchanged (a CR or a further TAB belongs to it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twlauncher {

inline constexpr std::string_view kStampsName = ".tw-install-stamps";
inline constexpr std::string_view kStampsTempName = ".tw-install-stamps.tmp";

struct Stamp {
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;  // last-write time as a 100 ns count (GetFileFacts' form)
    std::string sha256;
};

// Keyed by folded path.
using StampMap = std::map<std::string, Stamp, std::less<>>;

// One file to stamp. Only texts: a large build's list is built from the manifest's own strings
// at the top of an update's memory use, and each file's full path is made only while it is
// stamped.
struct StampSource {
    std::string path;        // folded relative path
    std::string listedPath;  // the path as listed ("\"-separated, below the install folder)
    std::string sha256;      // the hash it is known to have
    // The size and last write the file had when its hash became known, when the caller saw
    // them (a file the run hashed or trusted without changing it); else they are read now.
    bool factsKnown = false;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
};

// Parses stamps text: bad lines are skipped, a later line for the same path wins. Throws
// std::out_of_range when a last-write count does not fit 64 bits (the whole file then counts
// as damaged).
// With a prefix, only the stamps of paths that begin with it are kept.
StampMap ParseStamps(std::string_view text, std::string_view prefix = {});

// The stamps of installFolder (those of paths beginning with prefix when it is not empty); an
// empty map on any trouble. Never throws. A file that holds the remembered text (below) gives
// the remembered stamps when the prefix is the remembered one.
StampMap ReadStamps(const std::filesystem::path& installFolder, std::string_view prefix = {});

// Remembers a stamps text about to be written (until another is remembered or it is
// forgotten), with its stamps below prefix parsed now, so that reading the file back below
// that prefix only compares it with the text. Never throws.
void RememberStampsText(std::shared_ptr<const std::string> text, std::string_view prefix);
void ForgetRememberedStamps();

// A StampSource whose texts are kept by the caller.
struct StampSourceView {
    std::string_view path;
    std::string_view listedPath;
    std::string_view sha256;
    bool factsKnown = false;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
};

// Stamps each source that is not volatile: with the facts it carries, or else, when it is a
// plain file now (its listed path resolved below installFolder), with its current size and
// last-write time; then replaces the stamps file (no flush). Write trouble is silent; a
// link-check text passes on.
void WriteStamps(const std::filesystem::path& installFolder,
                 const std::vector<StampSource>& sources);

// WriteStamps in its two steps: the text of the sources' stamps (the facts of those without
// are read now), then the stamps file replaced by it.
std::string ComposeStamps(const std::filesystem::path& installFolder,
                          std::span<const StampSourceView> sources);
void WriteStampsText(const std::filesystem::path& installFolder, std::string_view text);

// Deletes the stamps file, or a link planted in its place; a failed deletion is ignored, a
// link-check text of the install folder passes on.
void DeleteStamps(const std::filesystem::path& installFolder);

// True when path has a stamp with this exact SHA-256 and fullPath is a plain file whose
// current size and last-write time equal the stamp's.
bool StampMatchesFile(const StampMap& stamps, std::string_view path,
                      const std::filesystem::path& fullPath, std::string_view sha256);

// The same test with a size and last-write count the caller already holds.
bool StampMatches(const StampMap& stamps, std::string_view path, std::string_view sha256,
                  std::uint64_t size, std::uint64_t lastWrite);

}  // namespace twlauncher
