/*
 * Keeps one game run as four key=value lines in the install folder and reads them back. The record
 * is written as running at launch; the watcher or the check at window start reads it and writes it
 * again as done. Launch times and file times share one scale, 100 ns ticks since 1601, so they can
 * be compared directly. A missing record reads as zeros and not running.
 */
#include "crash/session_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/files.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

fs::path SessionPath(const fs::path& folder) { return folder / ".tw-launcher-session"; }

// Stops at the first character that is not a digit: "42x" gives 42, while empty text or "x42"
// gives 0, which callers take as not known.
std::uint64_t LeadingNumber(const std::string& text) {
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

}  // namespace

// Nanoseconds divided by 100 are FILETIME ticks: one second after 1970 adds 10000000 to the epoch
// constant.
std::uint64_t ToFileTime(std::chrono::system_clock::time_point t) {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
    return kUnixEpochAsFileTime + static_cast<std::uint64_t>(ticks);
}

void WriteSessionAtLaunch(const fs::path& installFolder, std::uint32_t pid, bool dx9,
                          std::uint64_t launchFileTime) {
    GameSession s;
    s.pid = pid;
    s.dx9 = dx9;
    s.running = true;
    // A launch time of 0 means not known and is replaced by now, because a record with launch 0
    // never reads back as running.
    s.launch = launchFileTime ? launchFileTime : ToFileTime(std::chrono::system_clock::now());
    WriteSessionFile(installFolder, s);
}

GameSession ReadSessionFile(const fs::path& installFolder) {
    const std::string text = ReadFileTail(SessionPath(installFolder), 4096);
    GameSession s;
    s.pid = static_cast<std::uint32_t>(LeadingNumber(ReadKeyValue(text, "pid")));
    s.dx9 = ReadKeyValue(text, "renderer") == "dx9";
    s.launch = LeadingNumber(ReadKeyValue(text, "launch"));
    // A run counts as running only with a usable pid and start time, so a damaged or empty record
    // cannot send a caller after process 0.
    s.running = ReadKeyValue(text, "state") == "running" && s.pid != 0 && s.launch != 0;
    return s;
}

void WriteSessionFile(const fs::path& installFolder, const GameSession& s) {
    std::string text = "pid=" + std::to_string(s.pid) + "\nrenderer=" + (s.dx9 ? "dx9" : "dx12") +
                       "\nlaunch=" + std::to_string(s.launch) +
                       "\nstate=" + (s.running ? "running" : "done") + "\n";
    WriteWholeFile(SessionPath(installFolder), text);
}

std::string ReadKeyValue(const std::string& text, const std::string& key) {
    const std::string needle = key + "=";
    const size_t at = text.find(needle);
    // For "pid=12\nstate=done\n" and key "state", the match is at 7, the value starts at 13 and
    // ends before the newline at 17, giving "done".
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) return {};
    const size_t start = at + needle.size();
    const size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ReadFileTail(const fs::path& file, std::uint64_t count) {
    return twplatform::ReadFileTail(file, count);
}

void WriteWholeFile(const fs::path& file, const std::string& bytes) {
    twplatform::WriteFileWhole(file, bytes);  // silent on failure
}

std::uint64_t FileLastWriteTime(const fs::path& file) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return kUnixEpochAsFileTime + static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
}

std::string FormatHex32(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

}  // namespace twlauncher
