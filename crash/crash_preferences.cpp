/*
 * Reads and writes the small text files in the install folder that carry the DirectX 12 crash
 * count and the crash-report choice from one run to the next. Nothing is cached: each query reads
 * its file again, so a change on disk counts at the next call. Missing or unrecognised content
 * leads to the defaults, 0 and Ask.
 */
#include "crash/crash_preferences.h"

#include <cstdlib>
#include <string>

#include "crash/session_file.h"

namespace twlauncher {

std::int32_t ReadCrashCount(const std::filesystem::path& installFolder) {
    const std::string text = ReadFileTail(installFolder / ".tw-launcher-crashes", 32);
    // Parses by hand without failing: white space is skipped, one sign is accepted and the first
    // other character ends the number. "  2" and a line feed give 2, while "x2" or a lone "-"
    // gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                               text[i] == '\n' || text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;  // 32 bytes of digits cannot overflow further
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

bool HasDx12Crashes(const std::filesystem::path& installFolder) {
    return ReadCrashCount(installFolder) > 0;
}

CrashReportPreference ReadCrashReportPreference(const std::filesystem::path& installFolder) {
    const std::string text = ReadFileTail(installFolder / ".tw-launcher-crash-reports", 16);
    // rfind with position 0 tests only the beginning of the text, so a line end after the word
    // does not matter.
    if (text.rfind("never", 0) == 0) return CrashReportPreference::Never;
    if (text.rfind("always", 0) == 0) return CrashReportPreference::Always;
    return CrashReportPreference::Ask;
}

void WriteCrashReportPreference(const std::filesystem::path& installFolder,
                                CrashReportPreference preference) {
    // An earlier "never" or "always" stays in the file.
    if (preference == CrashReportPreference::Ask) return;
    WriteWholeFile(installFolder / ".tw-launcher-crash-reports",
                   preference == CrashReportPreference::Never ? "never\n" : "always\n");
}

bool IsCrashReportingNever(const std::filesystem::path& installFolder) {
    return ReadCrashReportPreference(installFolder) == CrashReportPreference::Never;
}

}  // namespace twlauncher
