// A temporary folder for one test, removed with everything in it when the object dies.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace twtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// Writes bytes to file, creating its parent folders; fails the test on error.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& file);

// Path of a file in the source tree or the build tree.
std::filesystem::path SourcePath(std::string_view rel);
std::filesystem::path BuildPath(std::string_view rel);

}  // namespace twtest
