// Small helpers for the crash tests: files in a game folder with chosen last-write times.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace twtest {

// A FILETIME some seconds after a fixed launch time.
inline constexpr std::uint64_t kLaunch = 133500000000000000ull;  // late 2023
inline std::uint64_t AfterLaunch(double seconds) {
    return static_cast<std::uint64_t>(static_cast<double>(kLaunch) + seconds * 1e7);
}

// Writes the file and sets its last-write time to the FILETIME.
inline void WriteFileAt(const std::filesystem::path& file, const std::string& bytes,
                        std::uint64_t fileTime) {
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file, bytes);
    const std::uint64_t unix100ns = fileTime - 116444736000000000ull;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix100ns / 10000000ull);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((unix100ns % 10000000ull) * 100);
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

}  // namespace twtest
