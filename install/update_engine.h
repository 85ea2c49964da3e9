// The update engine: brings the game in an install folder to the build the update server's
// channel names, or installs it into an empty folder.
//
//   RunUpdate              the one entry point: channel, signed manifest, add-on plan,
//                          launcher-first path, up-to-date test, comparison, transfer, finish
//   ProgressReporter       forwards progress to the caller, never repeating the last report
//   UpdateRun              the working values one run's steps share
//   CompareInstalledFiles  which listed files must be fetched (stamps, marker, scan, hashing)
//   ScanInstalledFiles     one listing per game folder, links refused up to the root
//   InstallUpdateFiles     download by SHA-256, staging, placement, marker and stamps
//   FormatMegabytes        byte count as whole MiB rounded up + " MB"
//   CheckPoolThreads       how many hashing threads a check pool starts
//
// Every failure is a std::runtime_error whose text is the sentence to show; a worker thread's
// error reaches the caller unchanged after every worker has been joined.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "install/download_client.h"
#include "install/install_marker.h"
#include "install/update_manifest.h"
#include "install/update_result.h"

namespace twlauncher {

// A signed value per optional add-on: negative keeps the installed state, 0 leaves it out,
// positive includes it.
using AddonChoice = std::int32_t;

// Installs or updates the game in installFolder from the update server at baseAddress.
// progress and plan may be empty; cancel may be null (never cancelled). fullCheck hashes every
// present file and never answers up to date. Returns normally when the launcher was updated,
// the game is up to date or the update was installed; throws the sentence to show otherwise.
// Holds the installer lock and the install folder's lock file (the folder is created first)
// for the whole run.
void RunUpdate(UpdateResult& result, const std::filesystem::path& installFolder,
               const std::string& baseAddress, const ProgressCallback& progress,
               const std::atomic<bool>* cancel, bool fullCheck, AddonChoice stonemark,
               AddonChoice mossling, const PlanCallback& plan);

// Passes reports on to the caller's callback, dropping one equal to the previous report.
// Not locked itself: the engine calls it from one thread at a time.
class ProgressReporter {
  public:
    explicit ProgressReporter(const ProgressCallback& callback) : callback_(callback) {}
    void Report(unsigned percent, const std::string& text);

  private:
    const ProgressCallback& callback_;
    unsigned lastPercent_ = 101;  // no real percent, so the first report passes
    std::string lastText_;
};

// A file's size and last write (GetFileFacts' form), when known.
struct KnownFileFacts {
    bool known = false;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
};

class CheckPool;
struct UpdateRun;

// A hash check pool started before the comparison, in a run that hashes every present file:
// its threads hash the listed files, largest first, while the run's thread still checks the
// installation and scans the folders; the comparison then says which of its hashes count.
// Stops and joins its threads when destroyed, so it is declared after the run's locks.
class EarlyCheckPool {
  public:
    EarlyCheckPool();
    ~EarlyCheckPool();
    EarlyCheckPool(const EarlyCheckPool&) = delete;
    EarlyCheckPool& operator=(const EarlyCheckPool&) = delete;

    // Starts hashing the rows of run.manifest, which must not change from now on. A pool
    // whose threads cannot start is left to the comparison.
    void Start(const UpdateRun& run);
    CheckPool* get() const { return pool_.get(); }

  private:
    std::unique_ptr<CheckPool> pool_;
};

// The working values of one run.
struct UpdateRun {
    std::filesystem::path folder;  // normalised install folder
    std::string baseAddress;       // update base address
    std::string channelBuild;
    std::uint64_t channelSerial = 0;
    UpdateManifest manifest;    // unselected add-on rows already removed
    InstallManifest oldMarker;  // empty without a marker
    bool hasMarker = false;
    bool launcherDiffers = false;
    std::filesystem::path staging;  // folder / ".tw-update"
    bool thorough = false;          // the comparison may not trust the old marker
    bool markerTimeKnown = false;
    std::uint64_t markerTime = 0;  // the marker's last write, 100 ns units
    bool addonChange = false;
    ProgressReporter* reporter = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool full = false;
    UpdateResult* result = nullptr;
    // Per manifest row, in order, once the comparison ran: the size and last write a file that
    // stays had when the comparison learnt them (its stamp needs no new read), or unknown.
    std::vector<KnownFileFacts> keptFacts;
    // The marker the run writes at its end, when it was composed while the hash check ran.
    std::shared_ptr<const std::string> newMarkerText;
    // Its temporary, written and flushed in the staging folder meanwhile, when that worked.
    std::optional<twplatform::FileVersion> stagedMarker;
    // The check pool started before the comparison, or null.
    EarlyCheckPool* earlyChecks = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};

// Facts of one file found by the folder scan.
struct ScannedFile {
    bool link = false;  // a symlink, FIFO, socket or device
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;  // 100 ns units since 1601
    bool factsKnown = true;       // false: only the kind was read (size and lastWrite are 0)
};

struct InstalledFileScan {
    std::map<std::string, ScannedFile> files;  // folded relative path -> facts
    std::set<std::string> unreadableFolders;   // folded folders whose listing failed
};

// Lists each distinct folder of the given listed paths once ("\"-separated, relative to
// folder). Throws "Install path contains a link or junction." or "Cannot inspect install
// path." when a folder on the way up to "/" is a link or cannot be inspected. Without facts
// only each entry's kind is read (a run that hashes every present file learns the sizes when
// it opens the files).
InstalledFileScan ScanInstalledFiles(const std::filesystem::path& folder,
                                     const std::vector<std::string>& listedPaths,
                                     bool facts = true);

struct ScanLookup {
    const ScannedFile* file = nullptr;  // null when the scan found none
    bool listedCompletely = true;
};
ScanLookup FindScannedFile(const InstalledFileScan& scan, const std::string& listedPath);

// The folded paths to place, ascending. Leaves in run.oldMarker only the rows of the files
// the new build drops.
std::vector<std::string> CompareInstalledFiles(UpdateRun& run);

// The marker a completed run writes: the manifest's build, serial, launcher and rows.
std::string ComposeUpdateMarker(const UpdateManifest& manifest);

// Downloads, stages, places and finishes; reports 100 at its end.
void InstallUpdateFiles(UpdateRun& run, const std::vector<std::string>& paths);

// The installed serial, written into the staging folder before the marker is removed and gone
// with the staging folder once the new marker is written: a run cut in between leaves no
// marker, and the next run still refuses a build older than the one that was installed.
inline constexpr std::string_view kKeptSerialName = "installed-serial";

// The serial kept in staging, none when there is no readable one. Never throws.
std::optional<std::uint64_t> ReadKeptSerial(const std::filesystem::path& staging);

// Number of hashing threads for queued files on a machine reporting hardwareThreads.
unsigned CheckPoolThreads(unsigned hardwareThreads, std::size_t queued);

// bytes / 1,048,576 rounded up, + " MB".
std::string FormatMegabytes(std::uint64_t bytes);

}  // namespace twlauncher
