/*
 * Builds the command line for the installed launcher copy from the parsed options and the window's
 * state, then starts that copy. The arguments are read back by the parser in core/options.cpp, so
 * each option name used here must be in its table and each combination must pass its checks. Quiet
 * mode waits for the child and passes its exit code on, while window mode lets the child go and
 * returns at once.
 */
#include "core/handoff.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/launcher_copies.h"
#include "platform/process.h"

namespace twlauncher {
namespace {

// A negative wish adds no word, so the started copy keeps its own default of -1; 0 adds the off
// word and 1 the on word.
void AddAddonWish(std::vector<std::string>& argv, AddonChoice wish, const char* on,
                  const char* off) {
    if (wish < 0) return;
    argv.emplace_back(wish != 0 ? on : off);
}

}  // namespace

std::vector<std::string> RestartArguments() {
    AppState& app = App();
    const LauncherOptions& o = app.options;
    const std::filesystem::path copy = InstalledCopyPath();

    std::vector<std::string> argv{copy.string()};
    // The parser refuses --quiet without a job, and --update satisfies that rule even when none of
    // the three flags below is set.
    if (o.quiet) {
        argv.insert(argv.end(), {"--quiet", "--update"});
        if (o.install) argv.emplace_back("--install");
        if (o.play) argv.emplace_back("--play");
        if (o.verify) argv.emplace_back("--verify");
    } else if (!app.restartWithoutPlay) {
        // The new copy continues the job the player asked for: a Repair keeps its full check
        // and a Reinstall stays a reinstall.
        argv.emplace_back(app.lastJobReinstall ? "--reinstall"
                          : app.lastJobRepair  ? "--repair"
                                               : "--play");
    }
    argv.insert(argv.end(), {"--install-dir", TrimTrailingSeparators(o.installDir)});
    argv.insert(argv.end(), {"--update-url", o.updateUrl});
    if (o.quiet) {
        AddAddonWish(argv, o.stonemarkWanted, "--stonemark", "--no-stonemark");
        AddAddonWish(argv, o.mosslingWanted, "--mossling", "--no-mossling");
    } else {
        // Window mode holds a settled yes or no for each add-on, so one word of each pair is
        // passed.
        argv.emplace_back(app.stonemarkChoice ? "--stonemark" : "--no-stonemark");
        argv.emplace_back(app.mosslingChoice ? "--mossling" : "--no-mossling");
    }
    if (o.noLaunch) argv.emplace_back("--no-launch");
    if (o.noShortcut) argv.emplace_back("--no-shortcut");
    if (!o.replaceCopy.empty()) {
        argv.insert(argv.end(), {"--replace-copy", TrimTrailingSeparators(o.replaceCopy)});
    }

    return argv;
}

int RestartInstalledLauncher() {
    const LauncherOptions& o = App().options;
    twplatform::SpawnRequest request;
    request.argv = RestartArguments();
    request.workDir = TrimTrailingSeparators(o.installDir);
    // A command-mode copy reports on the same console; it stays in this process group so a
    // caller that stops the command stops both.
    request.outputFd = o.quiet ? 2 : -1;
    request.newSession = !o.quiet;
    int error = 0;
    std::optional<twplatform::SpawnedProcess> process = twplatform::SpawnProcess(request, error);
    if (!process) {
        throw std::runtime_error(
            "The updated launcher could not start. Open Play Tamblewick again.");
    }
    if (!o.quiet) {
        twplatform::ReleaseProcess(*process);
        return 0;
    }
    std::optional<std::uint32_t> code =
        twplatform::WaitForProcessExit(*process, std::chrono::milliseconds(-1));
    // A missing exit code counts as a failure and is answered as 1.
    return code ? static_cast<int>(*code) : 1;
}

}  // namespace twlauncher
