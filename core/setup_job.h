// The worker threads the window starts: the setup job (start-up check, or the player's Play,
// Repair or Reinstall followed by the game start), the content refresh and the folder-size scan.
// Their results reach the window as posted records (core/worker_messages.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace twlauncher {

// The parameter block of one setup job, owned by the setup thread.
struct SetupJobParams {
    bool checkOnly = false;
    std::int32_t stonemarkWanted = 0;  // always 0 or 1 here: the player's choice
    std::int32_t mosslingWanted = 0;
    bool repair = false;
    bool reinstall = false;
    bool createShortcut = true;
};

// Window thread. Starts one job unless one is running; (false, true, false) is the start-up
// check, (false, false, false) Play, (true, false, false) Repair, (true, false, true) Reinstall.
void StartSetupJob(bool repair, bool checkOnly, bool reinstall);

// Runs one job on the calling thread; catches everything and posts exactly one SetupFinished.
void RunSetupJob(const SetupJobParams& params);

// Posts a progress record; also the progress callback of the update engine (any thread).
void PostSetupProgress(unsigned percent, const std::string& text);

// Posts the job's one finish record, filled with the installation state after the job.
void PostSetupFinished(const std::string& error, bool closeLauncher, bool restartLauncher,
                       const std::string& alsoUpdated);

// Window thread: starts the content refresh unless "--no-update" or one is running.
void StartContentRefreshJob();

// Window thread: starts the folder-size scan, or asks for one more run after the current one.
void StartFolderSizeJob();

// Adds the sizes of all files below folder to total; links are neither counted nor entered;
// stops early when the launcher is quitting.
void MeasureFolderSize(const std::filesystem::path& folder, std::uint64_t& total);

}  // namespace twlauncher
