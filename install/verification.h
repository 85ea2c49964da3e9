// Verification of an installed game against its install marker, and the foreign binaries
// (".dll", ".exe", ".asi" files the installation does not list) in the game's executable
// folder "TamblewickDemo/Bin/x64".
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace twlauncher {

// Empty when the installation is sound, else the first problem as the sentence to show:
// "Installed launcher is missing.", "Installation is incomplete.", "Installation needs
// repair.", "Installed launcher needs repair.", "Missing game file: " + listed path,
// "Damaged game file: " + listed path, or the text of any other error (a folder rule, a link).
// Quick mode (full false) examines only files under "tamblewickdemo\bin\x64\" and trusts a
// matching stamp; full mode hashes every listed file. Never throws.
std::string VerifyInstallation(const std::filesystem::path& installFolder, bool full);

// Answers whether the installation lists a folded path ("tamblewickdemo\bin\x64\name.dll").
using ListedPathPredicate = std::function<bool(std::string_view foldedPath)>;

// The full paths of the plain ".dll", ".exe" and ".asi" files directly in the executable
// folder (no subfolders, no links) that the predicate does not list, in listing order. The
// folder is used as passed. An unlistable folder gives what was collected.
std::vector<std::filesystem::path> ListForeignBinaries(const std::filesystem::path& installFolder,
                                                       const ListedPathPredicate& isListed);

// Moves each foreign binary to ".tw-old-files" under the same relative path, replacing a file
// already there; every failure is ignored and leaves the file in place. Call under the
// installer lock.
void MoveForeignBinariesAside(const std::filesystem::path& installFolder,
                              const ListedPathPredicate& isListed);

// The file names of the foreign binaries the install marker does not list; empty on any
// failure (no marker, a folder rule). Never throws.
std::vector<std::string> FindForeignGameModules(const std::filesystem::path& installFolder);

}  // namespace twlauncher
