/*
 * Turns the facts about a crashed run into sentences for the player and into flags for the repair,
 * DirectX 9 and driver offers. BuildCrashAdvice runs its checks in a fixed order, from damaged
 * game files through the graphics driver to disk space and Windows version, and each check may
 * append a line, so the order of the code is the order the player reads. The checks do not exclude
 * each other, and several lines can result. A general hint is added only when no check produced a
 * line.
 */
#include "crash/crash_advice.h"

#include <cstdio>
#include <system_error>

#include "install/folder_rules.h"
#include "install/verification.h"
#include "platform/fs.h"
#include "platform/graphics_probe.h"
#include "platform/text.h"
#include "tw_build_settings.h"

namespace twlauncher {
namespace {

struct DriverAgeRow {
    std::uint32_t vendorId;
    const char* vendorName;
    int year, month;  // the oldest supported driver
    const char* url;
};

// The table feeds both the driver link and the age check, so a vendor without a row gets neither.
const DriverAgeRow kDriverAges[] = {
    {0x10DE, "NVIDIA", 2023, 6, twbuild::kDriverUrlNvidia},
    {0x1002, "AMD", 2023, 6, twbuild::kDriverUrlAmd},
    {0x8086, "Intel", 2023, 9, twbuild::kDriverUrlIntel},
};

// Text quoted from the game's files or names on disk, as well-formed UTF-8 (U+FFFD for bytes
// that are not), like every other advice text.
std::string WellFormed(const std::string& bytes) {
    return twplatform::Utf16ToUtf8(twplatform::Utf8ToUtf16(bytes));
}

// The Windows status codes for an invalid program image, a DLL that was not found and a DLL entry
// point that was not found. In all three the process failed while its program files were being
// loaded.
bool IsLoadFailure(std::uint32_t code) {
    return code == 0xC000007Bu || code == 0xC0000135u || code == 0xC0000139u;
}

}  // namespace

CrashAdvice BuildCrashAdvice(const std::filesystem::path& installFolder,
                             const SessionAnalysis& analysis, const GpuDriverInfo& gpu) {
    CrashAdvice advice;
    auto& lines = advice.lines;
    // The file checks below run only for a detected installation; without one they would report
    // every game file as missing.
    const bool installed = DetectInstallation(installFolder);

    if (installed) {
        const std::string name =
            analysis.dx9 ? "TamblewickLodestarDX9.exe" : "TamblewickLodestar.exe";
        const auto program =
            twplatform::ResolveListedPath(installFolder, "TamblewickDemo\\Bin\\x64\\" + name);
        std::error_code ec;
        const auto status = std::filesystem::status(program, ec);
        // A status error counts as missing too, so a program that cannot be examined gets the same
        // advice.
        if (ec || !std::filesystem::exists(status)) {
            lines.push_back("The game program " + name +
                            " is missing. Windows Security or your antivirus may have "
                            "quarantined it: restore it from quarantine or allow the Tamblewick "
                            "folder, then Repair game files.");
            advice.offerRepair = true;
        }
    }
    if (analysis.exitCodeKnown && IsLoadFailure(analysis.exitCode)) {
        lines.push_back("A program file the game needs could not be loaded (Windows code " +
                        FormatHex32(analysis.exitCode) + "). Repair game files restores it.");
        advice.offerRepair = true;
    }
    if (installed) {
        std::string problem = VerifyInstallation(installFolder, true);
        // The text goes into parentheses in the middle of a sentence, so its final full stop is
        // dropped: "a.dat is missing." becomes "(a.dat is missing)".
        if (!problem.empty() && problem.back() == '.') problem.pop_back();
        if (!problem.empty()) {
            lines.push_back("Some game files are missing or changed (" + problem +
                            "). Repair game files restores them.");
            advice.offerRepair = true;
        }
        const auto foreign = FindForeignGameModules(installFolder);
        if (!foreign.empty()) {
            std::string names;
            // Names at most four files to keep the line short; with six found, the first four
            // appear, separated by commas.
            for (size_t i = 0; i < foreign.size() && i < 4; ++i) {
                names += (i ? ", " : "") + WellFormed(foreign[i]);
            }
            lines.push_back(
                "Extra or old files in the game folder can load instead of the "
                "game's own (" +
                names +
                ", for example from an older version or a graphics mod). Repair "
                "game files moves them aside.");
            advice.offerRepair = true;
        }
    }
    if (analysis.deviceLost) {
        std::string suffix;
        // Quotes the crash text from "reason 0x" to the end of that line: "removed, reason
        // 0x887A0006" followed by a line feed gives the suffix " (reason 0x887A0006)". Without the
        // marker the suffix stays empty and the sentence still reads correctly.
        if (const size_t at = analysis.crashText.find("reason 0x"); at != std::string::npos) {
            const size_t end = analysis.crashText.find('\n', at);
            const std::string reason = analysis.crashText.substr(
                at, end == std::string::npos ? std::string::npos : end - at);
            suffix = " (" + WellFormed(reason) + ")";
        }
        lines.push_back("Your graphics driver stopped responding to DirectX 12" + suffix +
                        ". Update your graphics driver, or use DirectX 9.");
        advice.offerDx9 = true;
    }
    for (const auto& row : kDriverAges) {
        if (row.vendorId != gpu.vendorId) continue;
        // Set for a matching vendor even when the driver is recent enough, so the link does not
        // depend on the age line.
        advice.driverUrl = row.url;
        // Year 0 means that the driver date is unknown, and no age is judged then. Years are
        // compared first and months only within the same year: for the row 2023, 6 a driver from
        // May 2023 is too old, one from June 2023 is not.
        if (gpu.driverYear != 0 && (gpu.driverYear < row.year ||
                                    (gpu.driverYear == row.year && gpu.driverMonth < row.month))) {
            char date[48];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", gpu.driverYear, gpu.driverMonth,
                          gpu.driverDay);
            lines.push_back(std::string("Your ") + row.vendorName + " graphics driver (" +
                            gpu.driverVersion + ", " + date +
                            ") is older than Tamblewick supports. Install the latest driver "
                            "from " +
                            row.vendorName + ".");
        }
        break;
    }
    // Skipped when the free space cannot be determined. The limit is 2 GiB, and the division gives
    // whole MiB: 1610612736 free bytes are shown as 1536 MB.
    if (const auto free = twplatform::Os().FreeBytesForUser(installFolder);
        free && *free < 2147483648ull) {
        lines.push_back("The drive with Tamblewick has only " + std::to_string(*free / 1048576) +
                        " MB free. Free up some space: the game needs room for its shader "
                        "cache and logs.");
    }
    // Build 19041 is Windows 10 version 2004. A run that already used DirectX 9 is not affected by
    // this limit.
    if (!analysis.dx9 && QueryWindowsVersion().build < 19041) {
        lines.push_back(
            "DirectX 12 needs Windows 10 version 2004 or later. Update Windows, or "
            "use DirectX 9.");
        advice.offerDx9 = true;
    }
    if (analysis.switchedToDx9) {
        lines.push_back(analysis.deviceLost
                            ? "Your next Play uses DirectX 9. You can switch back under Renderer "
                              "in the launcher."
                            : "DirectX 12 closed during startup twice, so your next Play uses "
                              "DirectX 9. You can switch back under Renderer in the launcher.");
    } else if (analysis.early && !analysis.dx9) {
        // Sets only the offer and adds no line, so the general hint below can still appear after
        // an early DirectX 12 crash.
        advice.offerDx9 = true;
    }
    if (lines.empty()) {
        lines.push_back(analysis.dx9 ? "If it keeps happening, Repair game files."
                                     : "If it keeps happening, switch Renderer to DirectX 9 in the "
                                       "launcher.");
    }
    return advice;
}

}  // namespace twlauncher
