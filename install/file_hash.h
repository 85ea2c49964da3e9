// SHA-256 of an installed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/memory.h"

namespace twlauncher {

// EnsureNoLinks, then the SHA-256 of the file's bytes as 64 lower-case hex digits, read in
// 1 MiB blocks. Throws "Cannot read an installed file." (not openable, or not a regular file:
// a FIFO or device never blocks the call), "SHA-256 is unavailable.", "SHA-256 initialization
// failed." or "Cannot hash an installed file." (a read or digest step failed). Safe to call
// from several threads at once.
std::string HashFile(const std::filesystem::path& path);

// HashFile without its link test, for a caller that has just tested the path (with
// EnsureNoLinks or a LinkTester). Same texts. With overlapReads a file of 4 MiB or more is
// read by a second thread a few blocks ahead of the hashing, so that copying from the page
// cache does not add to the hashing time.
std::string HashTestedFile(const std::filesystem::path& path, bool overlapReads = false);
// HashTestedFile of a file already opened for reading, whose version the open read.
std::string HashOpenedFile(const twplatform::FileHandle& file,
                           const twplatform::FileVersion& version,
                           const std::filesystem::path& path, bool overlapReads);

// Opens for reading, without following a link, the regular file a listed path names below the
// resolver's folder: the listed letter case first; only a file not found that way is looked up.
// path is left at the last path tried; an invalid handle when no regular file opened there.
twplatform::FileHandle OpenListedFile(twplatform::ListedPathResolver& resolver,
                                      std::string_view listed, std::filesystem::path& path,
                                      twplatform::FileVersion& version);

class LinkTester;

// The hashes of the regular files that listed paths name below a folder, in the list's order,
// for a check that reads every file once: the calling thread only hashes, while a second
// thread opens the files (as OpenListedFile does, the folders above each tested as
// LinkTester::TestFolders tests them) and reads them a few blocks ahead. found(index, sha256)
// is called on the calling thread for each path in turn, with no hash when no regular file
// opens there without following a link (the caller looks closer); it returns false to stop
// there. A folder link, or a read or digest that fails, throws its text (HashFile's) at that
// path's turn, after the paths before it were answered. Without a second thread the same
// work runs on the calling thread.
void HashListedFilesAhead(
    const std::filesystem::path& folder, std::size_t count,
    const std::function<std::string_view(std::size_t)>& listedAt,
    const std::function<bool(std::size_t, const std::optional<std::string>&)>& found);

// What CheckListedFile found.
struct CheckedFile {
    bool sizeMatches = false;  // false: the size was not the expected one and nothing was read
    std::string sha256;        // the file's hash when its size matched
    std::uint64_t size = 0;    // size and last write (GetFileFacts' form) as the file was opened
    std::uint64_t lastWrite = 0;
};

// The blocks a hashing thread keeps for reading large files ahead, taken by one file after
// another: fresh blocks for each file would cost a page fault for every page read into them.
struct ReadAheadBlocks {
    twplatform::IoRegion region;  // empty until the first large file
};

// For a hashing pool: the hash of the file a listed path names below the resolver's folder,
// when its size is expectedSize, with the tests and texts of HashFile (links tests the folders
// above, once per folder). The file is opened without following a link, so a regular file needs
// no attribute read of its own: one open and its status read serve the link test, the size
// and the hash. Its hash is not remembered (a pool reads each file once; remembering would
// push out the files a run reads again, such as the launcher copy). With readAhead a file of
// 4 MiB or more is read a few blocks ahead by a second thread, into those blocks.
CheckedFile CheckListedFile(twplatform::ListedPathResolver& resolver, std::string_view listed,
                            std::uint64_t expectedSize, LinkTester& links,
                            ReadAheadBlocks* readAhead = nullptr);

}  // namespace twlauncher
