// SHA-256 of an installed file.
#pragma once

#include <filesystem>
#include <string>

namespace twlauncher {

// EnsureNoLinks, then the SHA-256 of the file's bytes as 64 lower-case hex digits, read in
// 1 MiB blocks. Throws "Cannot read an installed file." (not openable, or not a regular file:
// a FIFO or device never blocks the call), "SHA-256 is unavailable.", "SHA-256 initialization
// failed." or "Cannot hash an installed file." (a read or digest step failed). Safe to call
// from several threads at once.
std::string HashFile(const std::filesystem::path& path);

// HashFile without its link test, for a caller that has just tested the path (with
// EnsureNoLinks or a LinkTester). Same texts. With overlapReads a file of 4 MiB or more is
// read by a second thread a few blocks ahead of the hashing, for a caller that hashes one file
// at a time and would otherwise leave the copying from the page cache on its own thread's
// time; hashing threads of a pool leave it off.
std::string HashTestedFile(const std::filesystem::path& path, bool overlapReads = false);

}  // namespace twlauncher
