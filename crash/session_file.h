// The record of the last game run (".tw-launcher-session") and the small file routines the
// watcher shares: tail reads, whole-file writes, key lookup.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace twlauncher {

struct GameSession {
    std::uint32_t pid = 0;
    bool dx9 = false;
    bool running = false;
    std::uint64_t launch = 0;  // 100 ns ticks since 1601-01-01 UTC
};

// Records a game run just started: its pid, renderer, "running" and its start time.
void WriteSessionAtLaunch(const std::filesystem::path& installFolder, std::uint32_t pid,
                          bool dx9, std::uint64_t launchFileTime);

GameSession ReadSessionFile(const std::filesystem::path& installFolder);
void WriteSessionFile(const std::filesystem::path& installFolder, const GameSession& session);

// The value of key's line ("key=value"); only the first occurrence of "key=" counts, and only
// when it starts the text or a line.
std::string ReadKeyValue(const std::string& text, const std::string& key);

// The last count bytes of the file (the whole file when shorter; empty when unreadable).
std::string ReadFileTail(const std::filesystem::path& file, std::uint64_t count);

// Creates or truncates the file and writes bytes; silent on failure; makes no folder.
void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);

// The file's last-write time as a FILETIME, 0 when it cannot be read.
std::uint64_t FileLastWriteTime(const std::filesystem::path& file);

// "0x" and eight upper-case hexadecimal digits.
std::string FormatHex32(std::uint32_t value);

// A wall-clock time as a FILETIME.
std::uint64_t ToFileTime(std::chrono::system_clock::time_point t);

}  // namespace twlauncher
