// RunUpdate: the order of an update run, the add-on plan and the launcher-first path.
#include <exception>
#include <future>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "install/download_client.h"
#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/install_marker.h"
#include "install/installer_lock.h"
#include "install/kill_points.h"
#include "install/launcher_swap.h"
#include "install/path_classes.h"
#include "install/path_rules.h"
#include "install/update_channel.h"
#include "install/update_engine.h"
#include "install/update_manifest.h"
#include "install/verification.h"
#include "platform/fs.h"
#include "platform/memory.h"

namespace twlauncher {
namespace {

constexpr const char* kStagingName = ".tw-update";

[[noreturn]] void Fail(const std::string& text) { ThrowRuntimeError(text); }

// The manifest is kept in folded key order, so an add-on's rows follow one another from the
// first key at or after each of its prefixes.
// Counts the add-on's manifest rows, and removes them when the add-on is not selected, so the
// rest of the run never sees them.
void PlanAddon(UpdateManifest& manifest, std::span<const std::string_view> prefixes, bool selected,
               std::uint64_t& files, std::uint64_t& bytes) {
    for (std::string_view prefix : prefixes) {
        for (auto it = manifest.files.lower_bound(std::string(prefix));
             it != manifest.files.end() && it->first.starts_with(prefix);) {
            ++files;
            bytes += it->second.size;
            it = selected ? std::next(it) : manifest.files.erase(it);
        }
    }
}

// Which add-ons the old marker lists.
struct InstalledAddons {
    bool stonemark = false;
    bool mossling = false;
};

void PlanAddons(UpdateRun& run, AddonChoice stonemark, AddonChoice mossling,
                InstalledAddons installed) {
    UpdateResult& result = *run.result;
    const bool stonemarkInstalled = run.hasMarker && installed.stonemark;
    const bool stonemarkSelected = stonemark >= 0 ? stonemark != 0 : stonemarkInstalled;
    PlanAddon(run.manifest, StonemarkPathPrefixes(), stonemarkSelected, result.stonemarkFiles,
              result.stonemarkBytes);
    result.stonemarkSelected = stonemarkSelected;

    const bool mosslingInstalled = run.hasMarker && installed.mossling;
    const bool mosslingSelected =
        mossling >= 0 ? mossling != 0 : (!run.hasMarker || mosslingInstalled);
    PlanAddon(run.manifest, MosslingPathPrefixes(), mosslingSelected, result.mosslingFiles,
              result.mosslingBytes);
    result.mosslingSelected = mosslingSelected;

    run.addonChange = run.hasMarker && (stonemarkSelected != stonemarkInstalled ||
                                        mosslingSelected != mosslingInstalled);
}

// The new launcher goes in first and leaves the game update to itself: the marker keeps the
// old build, serial and rows and only names the new launcher.
void UpdateLauncherFirst(UpdateRun& run, UpdateSession& session) {
    const UpdateManifest& m = run.manifest;
    const std::filesystem::path staged = run.staging / m.launcherSha256;
    const std::filesystem::path part = run.staging / (m.launcherSha256 + ".part");
    // Leftovers under these names are never followed: a link planted there is removed (it
    // would stop every later update), and a stale ".part" is fetched anew anyway.
    twplatform::PathAttributes leftover;
    if (twplatform::ReadPathAttributes(staged, leftover) == 0 && leftover.link) {
        twplatform::RemoveFile(staged);
    }
    if (twplatform::ReadPathAttributes(part, leftover) == 0 && !leftover.directory) {
        twplatform::RemoveFile(part);
    }
    bool reuse = false;
    if (IsPlainFile(staged) && GetInstalledFileSize(staged) == m.launcherSize &&
        HashFile(staged) == m.launcherSha256) {
        reuse = true;  // staged and verified by an earlier, interrupted run
    }
    if (!reuse) {
        std::uint64_t received = 0;
        const std::uint64_t divisor = m.launcherSize == 0 ? 1 : m.launcherSize;
        DownloadToFile(session, StoredFileName(m.launcherSha256), part, m.launcherSize, run.cancel,
                       [&](std::uint64_t bytes) {
                           KillPoint("part");
                           received += bytes;
                           run.reporter->Report(static_cast<unsigned>(received * 90 / divisor),
                                                "Updating the launcher first...");
                       });
        if (HashFile(part) != m.launcherSha256) {
            twplatform::RemoveFile(part);
            Fail(
                "The downloaded launcher failed SHA-256 verification. The installed game was not "
                "changed.");
        }
        if (twplatform::MovePath(
                part, staged, twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough) !=
            0) {
            Fail("Cannot stage the updated launcher.");
        }
        run.result->bytesDownloaded = m.launcherSize;
    }
    KillPoint("launcher-first-staged");
    if (run.Cancelled()) Fail("Update cancelled.");

    const std::string text = ComposeLauncherFirstMarker(run.oldMarker, m.launcherSha256);
    ReplaceLauncher(run.folder, staged);
    KillPoint("launcher-first-swapped");
    WriteInstallMarker(run.folder, run.staging, text);
    run.result->launcherUpdated = true;
    run.reporter->Report(100, "Launcher updated. Restarting before the game update...");
}

// Runs work on a thread of its own, or at once on this one when no thread can be started.
template <typename Work>
std::jthread StartOrRun(Work work) {
    try {
        return std::jthread(work);
    } catch (const std::system_error&) {
        work();
        return {};
    }
}

}  // namespace

void ProgressReporter::Report(unsigned percent, const std::string& text) {
    if (!callback_) return;
    if (percent == lastPercent_ && text == lastText_) return;
    lastPercent_ = percent;
    lastText_ = text;
    callback_(percent, text);
}

std::string FormatMegabytes(std::uint64_t bytes) {
    std::uint64_t mib = bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0);
    return std::to_string(mib) + " MB";
}

void RunUpdate(UpdateResult& result, const std::filesystem::path& installFolder,
               const std::string& baseAddress, const ProgressCallback& progress,
               const std::atomic<bool>* cancel, bool fullCheck, AddonChoice stonemark,
               AddonChoice mossling, const PlanCallback& plan) {
    // A large build's manifest, marker and stamps are read whole; their buffers should not
    // stay part of the heap once parsed.
    twplatform::ReturnLargeBuffersAtOnce();
    ProgressReporter reporter(progress);
    UpdateRun run;
    run.reporter = &reporter;
    run.cancel = cancel;
    run.full = fullCheck;
    run.result = &result;
    run.baseAddress = baseAddress;

    run.folder = NormalizeInstallFolder(installFolder);
    reporter.Report(0, "Checking for updates...");

    // Declared before the session, so every ending closes the session first and then lets the
    // lock go.
    twplatform::NamedLock lock = AcquireInstallerLock();
    // The folder's own lock needs the folder: made now, so that two first installs into the
    // same new folder still meet at its lock.
    CreateInstallFolder(run.folder);
    twplatform::NamedLock folderLock = LockInstallFolder(run.folder);
    DeleteOldLaunchers(run.folder);

    // Reading the old marker and hashing the launcher copy only read files: they run beside the
    // channel and manifest downloads, and their outcomes are taken where the run needs them, in
    // the run's order (an error of either is thrown there). Both threads are joined on every
    // ending before the lock goes.
    // The marker is checked first without keeping rows, which is all the serial test before
    // the manifest download needs; then the add-ons it lists are found, which is all the run
    // needs of it until the hashing has started; its rows are built meanwhile, without checking
    // them a second time.
    bool markerValid = false;  // written before the first promise is kept
    std::uint64_t markerSerial = 0;
    InstalledAddons markerAddons;  // written before the second promise is kept
    InstallManifest markerRows;
    std::exception_ptr rowsError;  // written before the reader ends
    std::promise<void> markerCheckedPromise;
    std::future<void> markerChecked = markerCheckedPromise.get_future();
    std::promise<void> addonsFoundPromise;
    std::future<void> addonsFound = addonsFoundPromise.get_future();
    std::jthread markerReader = StartOrRun([&] {
        std::string text;
        // An unreadable marker is no marker: the run then compares every file.
        try {
            if (IsPlainFile(run.folder / std::string(kInstallMarkerName))) {
                ReadInstallMarkerText(run.folder, text);
                InstallManifest headers;
                ParseInstallMarker(headers, text, MarkerRows::None());
                markerSerial = headers.serial;
                markerValid = true;
            }
        } catch (...) {
            markerValid = false;
        }
        markerCheckedPromise.set_value();
        if (markerValid) {
            markerAddons.stonemark = CheckedMarkerListsPathBelow(text, StonemarkPathPrefixes());
            markerAddons.mossling = CheckedMarkerListsPathBelow(text, MosslingPathPrefixes());
        }
        addonsFoundPromise.set_value();
        if (!markerValid) return;
        try {
            BuildCheckedMarkerRows(markerRows, text);
        } catch (...) {
            rowsError = std::current_exception();  // the same checks passed: only memory fails
        }
    });
    const std::filesystem::path launcher = run.folder / std::string(kLauncherFileName);
    bool launcherPlain = false;
    std::string launcherHash;
    std::exception_ptr launcherError;
    std::jthread launcherHasher = StartOrRun([&] {
        try {
            launcherPlain = IsPlainFile(launcher);
            if (launcherPlain) launcherHash = HashFile(launcher);
        } catch (...) {
            launcherError = std::current_exception();
        }
    });

    UpdateSession session;
    OpenUpdateSession(session, baseAddress);

    const std::string channelText =
        DownloadToMemory(session, kChannelName, kChannelMaxBytes, cancel);
    const UpdateChannel channel = ParseUpdateChannel(channelText);
    EnsureChannelApplies(channel, std::nullopt);
    run.channelBuild = channel.build;
    run.channelSerial = channel.serial;

    result = UpdateResult{};
    result.build = WidenAscii(channel.build);

    markerChecked.wait();
    if (markerValid) {
        EnsureChannelApplies(channel, markerSerial);
    } else {
        // A run cut after the marker was removed kept the serial in staging.
        EnsureChannelApplies(channel, ReadKeptSerial(run.folder / kStagingName));
    }

    {
        // The documents are dropped as soon as they are parsed: a large build lists many files.
        const std::string manifestText =
            DownloadToMemory(session, ManifestName(channel.build), kManifestMaxBytes, cancel);
        const std::string signature = DownloadToMemory(
            session, ManifestSignatureName(channel.build), kSignatureMaxBytes, cancel);
        // The signature is checked on a thread of its own while the text is parsed; the parse
        // is kept, and its refusal told, only once the signature holds.
        bool signatureValid = false;
        std::exception_ptr signatureError;
        std::jthread signatureCheck = StartOrRun([&] {
            try {
                signatureValid = VerifyManifestSignature(manifestText, signature);
            } catch (...) {
                signatureError = std::current_exception();
            }
        });
        UpdateManifest parsed;
        std::exception_ptr parseError;
        try {
            parsed = ParseUpdateManifest(manifestText);
        } catch (...) {
            parseError = std::current_exception();
        }
        if (signatureCheck.joinable()) signatureCheck.join();
        if (signatureError) std::rethrow_exception(signatureError);
        if (!signatureValid) {
            Fail("The update manifest signature is invalid. The installed game was not changed.");
        }
        if (parseError) std::rethrow_exception(parseError);
        run.manifest = std::move(parsed);
    }
    EnsureManifestMatchesChannel(run.manifest, channel);

    addonsFound.wait();
    run.hasMarker = markerValid;
    PlanAddons(run, stonemark, mossling, markerAddons);
    if (plan) plan(result);
    // The old marker's rows, from the reader that built them.
    auto takeMarkerRows = [&] {
        if (markerReader.joinable()) markerReader.join();
        if (rowsError) std::rethrow_exception(rowsError);
        run.oldMarker = std::move(markerRows);
    };

    if (launcherHasher.joinable()) launcherHasher.join();
    if (launcherError) std::rethrow_exception(launcherError);
    run.launcherDiffers = !launcherPlain || launcherHash != run.manifest.launcherSha256;

    run.staging = run.folder / kStagingName;
    CreateInstallFolder(run.staging);

    if (run.hasMarker && run.launcherDiffers) {
        takeMarkerRows();
        UpdateLauncherFirst(run, session);
        return;
    }

    // A full run hashes every present file, so the hashing starts now, beside the checks and
    // the folder scan that still come before the comparison. Not without a marker: such a
    // folder is mostly empty (a first install, or one cut short), and the comparison's own pool
    // then hashes only the files it finds. Declared after the locks: every ending joins its
    // threads before the locks go.
    EarlyCheckPool earlyChecks;
    if (run.full && run.hasMarker) {
        earlyChecks.Start(run);
        run.earlyChecks = &earlyChecks;
    }

    takeMarkerRows();
    // From here on the old marker's paths are needed only for the files the new build drops;
    // with a large build the others are worth giving back early. Both lists are in key order,
    // so one walk through them finds the rows they share.
    auto listed = run.manifest.files.begin();
    for (auto& [key, entry] : run.oldMarker.files) {
        while (listed != run.manifest.files.end() && listed->first < key) ++listed;
        if (listed != run.manifest.files.end() && listed->first == key) {
            std::string().swap(entry.path);
        }
    }
    twplatform::ReleaseFreeMemory();

    const std::string problem = VerifyInstallation(run.folder, false);
    run.thorough =
        fullCheck || !run.hasMarker || run.oldMarker.build != channel.build || !problem.empty();
    if (run.hasMarker && !fullCheck && problem.empty()) {
        std::uint64_t size = 0;
        std::uint64_t lastWrite = 0;
        if (GetFileFacts(run.folder / std::string(kInstallMarkerName), size, lastWrite)) {
            run.markerTimeKnown = true;
            run.markerTime = lastWrite;
        }
    }

    if (!run.thorough && !run.addonChange && run.hasMarker &&
        run.oldMarker.build == channel.build && run.oldMarker.serial == channel.serial) {
        result.upToDate = true;
        return;
    }

    const std::vector<std::string> paths = CompareInstalledFiles(run);
    InstallUpdateFiles(run, paths);
}

}  // namespace twlauncher
