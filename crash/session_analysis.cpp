/*
 * Judges a finished run from its exit code, crash.txt and session.txt. AnalyseGameSession uses
 * FileTime to tell files of this run from older ones, and ScanSessionLog to find the log's
 * markers. From these it derives whether the run crashed, whether the graphics device was lost and
 * whether the end came early, the facts that UpdateRendererFallback and HandleGameExit act on.
 */
#include "crash/session_analysis.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "platform/files.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kDeviceLostExitCode = 0x54570012u;
constexpr std::uint64_t kCrashTextBytes = 262144;

// Which of the session log's markers the whole log holds, each right after a line feed.
struct SessionMarkers {
    bool startsWithStarted = false;
    bool world = false;
    bool ended = false;
    bool deviceLost = false;
};

// The start is tested on the log's first bytes and the markers are searched through the whole
// log, in pieces, so a long session neither hides its end nor its entry into the world.
SessionMarkers ScanSessionLog(const fs::path& file) {
    SessionMarkers m;
    constexpr std::uint64_t kPiece = 1 << 20;
    constexpr std::string_view kWorld = "\nworld ", kEnded = "\nended ",
                               kDeviceLost = "\ndevicelost ";
    // The longest marker has 12 characters, so 11 carried bytes are enough to complete any marker
    // cut by a piece border. A longer marker added later has to set this value.
    constexpr size_t kOverlap = kDeviceLost.size() - 1;
    std::string carry;
    std::uint64_t offset = 0;
    for (;;) {
        std::uint64_t size = 0;
        auto piece = twplatform::ReadFileRangeNoFollow(file, offset, kPiece, &size);
        if (!piece) break;
        if (offset == 0) m.startsWithStarted = piece->rfind("started ", 0) == 0;
        const std::string text = carry + *piece;
        m.world = m.world || text.find(kWorld) != std::string::npos;
        m.ended = m.ended || text.find(kEnded) != std::string::npos;
        m.deviceLost = m.deviceLost || text.find(kDeviceLost) != std::string::npos;
        offset += piece->size();
        if (piece->empty() || offset >= size) break;
        // Cut from text and not from the piece alone, so bytes carried earlier survive a very
        // short piece. A short marker may be found twice, which changes nothing because the flags
        // only go from false to true.
        carry = text.substr(text.size() > kOverlap ? text.size() - kOverlap : 0);
    }
    return m;
}

std::uint64_t FileTime(const fs::path& file) {
    const auto ns = twplatform::LastWriteTimeNoFollow(file);
    if (!ns || *ns < 0) return 0;
    // Turns nanoseconds into 100 ns ticks, the unit that AnalyseGameSession compares with
    // session.launch; 0 stands for no usable time.
    return 116444736000000000ull + static_cast<std::uint64_t>(*ns) / 100;
}

}  // namespace

fs::path GameFolder(const fs::path& installFolder) { return installFolder / "TamblewickDemo"; }

SessionAnalysis AnalyseGameSession(const fs::path& installFolder, const GameSession& session,
                                   bool exitCodeKnown, std::uint32_t exitCode,
                                   std::uint64_t endTime) {
    SessionAnalysis a;
    const fs::path game = GameFolder(installFolder);
    const std::uint64_t crashTime = FileTime(game / "crash.txt");
    const std::uint64_t sessionTime = FileTime(game / "session.txt");

    a.crashFileFresh = crashTime > session.launch;
    if (a.crashFileFresh) {
        a.crashText = twplatform::ReadFileTailNoFollow(game / "crash.txt", kCrashTextBytes);
    }
    // A log left from an earlier run is not this run's.
    SessionMarkers markers;
    // The zero test keeps a log without a usable time out even if launch is 0.
    if (sessionTime != 0 && sessionTime >= session.launch) {
        markers = ScanSessionLog(game / "session.txt");
    }

    if (exitCodeKnown && exitCode != 0) a.why += "exit code; ";
    if (a.crashFileFresh) a.why += "crash.txt; ";
    if (markers.startsWithStarted && !markers.ended) a.why += "no clean exit; ";
    // Each reason alone makes the run a crash. Exit code 0, no fresh crash.txt and a log with both
    // its start and its end leave why empty.
    a.crashed = !a.why.empty();
    a.worldReached = markers.world;

    const std::string& crash = a.crashText;
    // Set independently of crashed. A removal reason of zero anywhere in the text cancels only the
    // last of these tests, not the others.
    a.deviceLost = (exitCodeKnown && exitCode == kDeviceLostExitCode) || markers.deviceLost ||
                   crash.find("device lost:") != std::string::npos ||
                   (crash.find("device removed reason 0x") != std::string::npos &&
                    crash.find("device removed reason 0x00000000") == std::string::npos);

    const std::uint64_t end =
        endTime != 0 ? endTime : std::max({crashTime, sessionTime, session.launch});
    // The times are unsigned, so without the check an end before the launch would wrap to a huge
    // length. A difference of 899999999 ticks gives 89 seconds and counts as early; 900000000
    // gives 90, which is early only if the world was not reached.
    a.seconds = end > session.launch ? (end - session.launch) / 10000000ull : 0;
    a.early = !a.worldReached || a.seconds < 90;
    a.dx9 = session.dx9;
    a.exitCodeKnown = exitCodeKnown;
    a.exitCode = exitCode;
    a.switchedToDx9 = false;
    return a;
}

}  // namespace twlauncher
