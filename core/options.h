// The launcher's command line: options, their parsing and the choice of install folder.
//
//   LauncherOptions       the parsed command line with its defaults
//   ParseLauncherOptions  argv -> LauncherOptions, or the whole message to show
//   ResolveInstallDir     the install folder when none was named
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twlauncher {

// -1 keeps the installed state, 0 leaves the add-on out, 1 includes it.
using AddonChoice = std::int32_t;

struct LauncherOptions {
    bool installDirExplicit = false;  // "--install-dir" was given (even with an empty value)
    std::string installDir;           // the install folder (UTF-8)
    std::string updateUrl;            // base folder address of the update server, ends in "/"
    bool install = false;             // "--install", "--repair", "--reinstall"
    bool verify = false;
    bool play = false;
    bool quiet = false;
    bool update = false;
    bool reinstall = false;
    bool noLaunch = false;
    bool noShortcut = false;
    bool noUpdate = false;
    AddonChoice stonemarkWanted = -1;
    AddonChoice mosslingWanted = -1;
    std::string replaceCopy;             // launcher file the installed copy should bring up to date
    bool installDirFromRegistry = false;  // the folder came from the stored "InstallPath"
    std::uint32_t watchPid = 0;           // 0: no watch mode
    bool watchDx9 = false;
    std::string crashReportUrl;
    // "--repair" or "--reinstall" was given: the window's first player job is a Repair (or a
    // Reinstall) rather than Play, so a launcher restarted in the middle of one continues it.
    bool repair = false;
};

// The defaults before any argument is read.
LauncherOptions DefaultLauncherOptions();

// Parses argv (argv[0] is the program) and resolves the install folder. Throws
// std::runtime_error (for "--watch-pid" also std::invalid_argument or std::out_of_range)
// whose text is the whole message to show.
LauncherOptions ParseLauncherOptions(const std::vector<std::string>& argv);

// Reads "--watch-pid" like a 32-bit unsigned stoul: leading white space and a sign accepted,
// a minus sign wraps, trailing characters ignored.
std::uint32_t ParseWatchPid(const std::string& text);

// The install folder to use when none was named; sets fromRegistry when the stored
// "InstallPath" was used. Throws "Cannot find Local AppData." when no default exists.
std::string ResolveInstallDir(bool& fromRegistry);

}  // namespace twlauncher
