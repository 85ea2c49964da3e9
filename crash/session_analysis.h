// What a finished game run tells: a crash or a clean exit, early or late, a lost device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "crash/session_file.h"

namespace twlauncher {

struct SessionAnalysis {
    bool crashed = false;       // why is not empty
    bool early = false;         // not (world reached and at least 90 s)
    bool deviceLost = false;    // the graphics device was lost or removed
    bool worldReached = false;  // the session log says the player entered the world
    bool exitCodeKnown = false;
    bool dx9 = false;             // the run used the DirectX 9 program
    bool switchedToDx9 = false;   // set by the renderer fallback
    std::uint32_t exitCode = 0;   // 0 when not known
    std::uint64_t seconds = 0;    // launch to end, whole seconds
    std::string why;              // reasons, each ended by "; "
    std::string crashText;        // the last 256 KiB of a fresh crash.txt
    bool crashFileFresh = false;  // crash.txt was written after the launch
};

// The game's folder inside the install folder.
std::filesystem::path GameFolder(const std::filesystem::path& installFolder);

// Analyses the run from the exit code (when known), the record and the game's crash and
// session logs. endTime is a FILETIME, 0 when not known. Reads files only; never fails.
SessionAnalysis AnalyseGameSession(const std::filesystem::path& installFolder,
                                   const GameSession& session, bool exitCodeKnown,
                                   std::uint32_t exitCode, std::uint64_t endTime);

}  // namespace twlauncher
