// The player's crash-report preference and the DirectX 12 crash count, as the game start reads
// them.
#pragma once

#include <cstdint>
#include <filesystem>

namespace twlauncher {

// The recorded number of early DirectX 12 crashes (".tw-launcher-crashes"), 0 without a file.
std::int32_t ReadCrashCount(const std::filesystem::path& installFolder);

// True when the crash count is above 0: the next DirectX 12 start gets "TW_DRED".
bool HasDx12Crashes(const std::filesystem::path& installFolder);

// Ask after each crash, never ask (and start no watcher), or always send without asking.
enum class CrashReportPreference { Ask, Never, Always };

// ".tw-launcher-crash-reports": its last 16 bytes starting "never" or "always", else Ask.
CrashReportPreference ReadCrashReportPreference(const std::filesystem::path& installFolder);

// Writes "never" or "always" and a line feed (Ask writes nothing).
void WriteCrashReportPreference(const std::filesystem::path& installFolder,
                                CrashReportPreference preference);

// True when the player chose never to send crash reports (no watcher is started then).
bool IsCrashReportingNever(const std::filesystem::path& installFolder);

}  // namespace twlauncher
