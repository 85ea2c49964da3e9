// A file written from start to end in chunks, for downloads: created anew (an existing file
// is truncated), never through a symbolic link, flushed to disk before it counts as done.
#pragma once

#include <cstddef>
#include <filesystem>

namespace twplatform {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // closes without flushing
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file for writing; false on failure (also for a link).
    bool Create(const std::filesystem::path& file);
    // Writes the whole chunk; false when it could not be written whole (e.g. a full disk).
    bool WriteAll(const char* data, std::size_t size);
    // Flushes the contents to disk; false on failure.
    bool Flush();
    // Closes the file; safe when not open.
    void Close();

  private:
    int fd_ = -1;
};

}  // namespace twplatform
