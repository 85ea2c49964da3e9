// InstallUpdateFiles: fetch each needed content once into the staging folder, verify it, put
// every file in place, then the marker, the stamps and a last quick verification.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "install/download_client.h"
#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/installer_lock.h"
#include "install/kill_points.h"
#include "install/launcher_swap.h"
#include "install/path_classes.h"
#include "install/path_rules.h"
#include "install/update_channel.h"
#include "install/update_engine.h"
#include "install/verification.h"
#include "platform/dir_list.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "platform/replace_file.h"
#include "platform/text.h"

namespace twlauncher {
namespace {

constexpr std::uint64_t kFreeSpaceMargin = 33554432;  // 32 MiB beyond the download
constexpr std::uint64_t kLargeContent = 262144;       // 256 KiB and more take a permit
constexpr unsigned kMaxDownloadThreads = 24;
constexpr std::ptrdiff_t kPermits = 8;
constexpr const char* kDiskFull = "Cannot write a downloaded update file. Check free disk space.";

[[noreturn]] void Fail(const std::string& text) { ThrowRuntimeError(text); }

std::uint64_t TickMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool IsExeName(const std::string& listedPath) {
    return listedPath.size() >= 4 &&
           twplatform::AsciiLower(listedPath.substr(listedPath.size() - 4)) == ".exe";
}

// Copies a file whole (flushed later with the placed files); 0 or a Windows error number.
int CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    int error = 0;
    twplatform::FileHandle in = twplatform::OpenFile(from, twplatform::OpenMode::Read, error);
    if (!in.valid()) return error;
    twplatform::FileHandle out =
        twplatform::OpenFile(to, twplatform::OpenMode::CreateAlways, error);
    if (!out.valid()) return error;
    constexpr std::size_t kBlock = 1 << 20;
    twplatform::IoBuffer buffer = twplatform::NewIoBuffer(kBlock);
    for (;;) {
        auto got = twplatform::ReadSome(in, buffer.get(), kBlock, error, from);
        if (!got) return error;
        if (*got == 0) break;
        if ((error = twplatform::WriteAll(out, buffer.get(), *got, to)) != 0) return error;
    }
    return out.Close();
}

struct DownloadItem {
    std::string sha256;
    std::uint64_t size = 0;
};

struct DownloadPool {
    UpdateRun* run = nullptr;
    std::vector<DownloadItem> list;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr firstError;
    std::mutex lock;
    std::counting_semaphore<kPermits> permits{kPermits};
    std::uint64_t bytesDone = 0;
    std::uint64_t filesDone = 0;
    std::uint64_t lastTick = 0;
    std::uint64_t total = 0;
};

void ReportDownloadProgress(DownloadPool& pool, std::uint64_t bytes) {
    KillPoint("part");
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.bytesDone += bytes;
    const std::uint64_t now = TickMs();
    if (now - pool.lastTick < 100) return;
    pool.lastTick = now;
    const std::uint64_t divisor = pool.total == 0 ? 1 : pool.total;
    pool.run->reporter->Report(
        static_cast<unsigned>(10 + (80 * pool.bytesDone) / divisor),
        "Downloading update " + pool.run->result->build + ": " + std::to_string(pool.filesDone) +
            " of " + std::to_string(pool.list.size()) + " files, " +
            FormatMegabytes(pool.bytesDone) + " of " + FormatMegabytes(pool.total));
}

// Gives a taken permit back on every way out.
struct PermitGuard {
    std::counting_semaphore<kPermits>* permits = nullptr;
    ~PermitGuard() {
        if (permits != nullptr) permits->release();
    }
};

void RunDownloadWorker(DownloadPool& pool) {
    UpdateRun& run = *pool.run;
    try {
        UpdateSession session;
        OpenUpdateSession(session, run.baseAddress);
        LinkTester links;  // the staging folder's chain is tested once per worker
        for (;;) {
            if (run.Cancelled() || pool.stop.load()) return;
            const std::size_t k = pool.next.fetch_add(1);
            if (k >= pool.list.size()) return;
            const DownloadItem& item = pool.list[k];
            const std::filesystem::path part = run.staging / (item.sha256 + ".part");
            const std::filesystem::path staged = run.staging / item.sha256;

            PermitGuard permit;
            if (item.size >= kLargeContent) {
                while (!pool.permits.try_acquire_for(std::chrono::milliseconds(100))) {
                    if (run.Cancelled()) Fail("Update cancelled.");
                }
                permit.permits = &pool.permits;
            }
            // Not flushed one by one: a staged file is trusted by a later run only after its
            // size and hash are checked again, and the placed files are flushed together
            // before the marker vouches for them.
            DownloadToFile(
                session, StoredFileName(item.sha256), part, item.size, run.cancel,
                [&pool](std::uint64_t bytes) { ReportDownloadProgress(pool, bytes); },
                DownloadFlush::Caller);
            twplatform::PathAttributes partAttributes;
            links.Test(part, partAttributes);
            if (HashTestedFile(part) == item.sha256) {
                // A rename lost in a crash leaves the ".part" file, which the next run fetches
                // again.
                if (twplatform::MovePath(part, staged, twplatform::kMoveReplaceExisting) != 0) {
                    Fail("Cannot stage a downloaded update file.");
                }
            } else {
                twplatform::RemoveFile(part);
                Fail(
                    "A downloaded update file failed SHA-256 verification. The installed game was "
                    "not changed.");
            }
            {
                std::lock_guard<std::mutex> guard(pool.lock);
                run.result->bytesDownloaded += item.size;
                pool.filesDone += 1;
            }
            KillPoint("staged");
        }
    } catch (...) {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.firstError) pool.firstError = std::current_exception();
        pool.stop.store(true);
    }
}

void RunDownloadPool(DownloadPool& pool) {
    const std::size_t count = std::min<std::size_t>(pool.list.size(), kMaxDownloadThreads);
    std::vector<std::thread> threads;
    threads.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            threads.emplace_back(RunDownloadWorker, std::ref(pool));
        }
    } catch (...) {
        pool.stop.store(true);
        for (std::thread& t : threads) t.join();
        throw;
    }
    for (std::thread& t : threads) t.join();
    if (pool.firstError) std::rethrow_exception(pool.firstError);
    if (pool.run->Cancelled()) Fail("Update cancelled.");
}

// Removes what the staging folder holds besides the contents this run needs, the kept serial
// and the marker's temporary when this run wrote it: ".part" and ".copy" files, a left-over
// "marker.tmp", contents no longer needed, and anything planted there as a link (removed
// itself, never followed).
void CleanStaging(const std::filesystem::path& staging,
                  const std::map<std::string, std::uint64_t>& needed, bool keepMarkerTemp) {
    try {
        twplatform::ListDirectory(staging, [&](const twplatform::DirEntryFacts& entry) {
            const std::string name = NarrowPathAscii(entry.name);
            if (!entry.link && (needed.count(name) != 0 || name == kKeptSerialName ||
                                (keepMarkerTemp && name == kMarkerTempName))) {
                return;
            }
            const std::filesystem::path p = staging / entry.name;
            try {
                if (entry.directory) {
                    RemoveTreeQuietly(p);
                } else {
                    twplatform::RemoveFile(p);
                }
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

// Destroys the values on a thread of its own (on this one when no thread can be started).
template <typename... Values>
std::jthread FreeOnOwnThread(Values&&... values) {
    try {
        return std::jthread([... owned = std::move(values)]() mutable {
            (std::remove_reference_t<decltype(owned)>().swap(owned), ...);
        });
    } catch (const std::system_error&) {
        return {};  // the values were given back here, with the thread that did not start
    }
}

// Records the old marker's serial in staging (flushed) before the marker goes. Without a
// marker an earlier cut run's record stays as it is.
void KeepInstalledSerial(const UpdateRun& run) {
    if (!run.hasMarker) return;
    const std::filesystem::path file = run.staging / std::string(kKeptSerialName);
    const std::filesystem::path temp = run.staging / (std::string(kKeptSerialName) + ".tmp");
    EnsureNoLinks(file);
    EnsureNoLinks(temp);
    if (!twplatform::ReplaceFileThrough(temp, file, std::to_string(run.oldMarker.serial))) {
        Fail(kDiskFull);
    }
}

}  // namespace

std::optional<std::uint64_t> ReadKeptSerial(const std::filesystem::path& staging) {
    int error = 0;
    twplatform::FileHandle handle = twplatform::OpenFile(staging / std::string(kKeptSerialName),
                                                         twplatform::OpenMode::Read, error);
    if (!handle.valid()) return std::nullopt;
    char buffer[16];
    const std::optional<std::size_t> got =
        twplatform::ReadSome(handle, buffer, sizeof buffer, error, staging);
    std::uint64_t serial = 0;
    if (!got || !ParseSerial(std::string_view(buffer, *got), serial)) return std::nullopt;
    return serial;
}

std::string ComposeUpdateMarker(const UpdateManifest& manifest) {
    std::vector<const ManifestFile*> rows;
    rows.reserve(manifest.files.size());
    for (const auto& [key, file] : manifest.files) rows.push_back(&file);
    return ComposeInstallMarker(manifest.build, manifest.serial, manifest.launcherSha256, rows);
}

void InstallUpdateFiles(UpdateRun& run, const std::vector<std::string>& paths) {
    const UpdateManifest& manifest = run.manifest;
    const std::string& build = run.result->build;
    ProgressReporter& reporter = *run.reporter;

    std::map<std::string, std::uint64_t> needed;
    for (const std::string& key : paths) {
        const ManifestFile& file = manifest.files.at(key);
        needed[file.sha256] = file.size;
    }
    if (run.launcherDiffers) needed[manifest.launcherSha256] = manifest.launcherSize;

    CleanStaging(run.staging, needed, run.stagedMarker.has_value());
    // Everything this run writes is flushed in one step before the marker is written; made
    // now, it also reports a write that fails in the background during the downloads.
    twplatform::FileSystemSync fileSystem(run.folder);

    DownloadPool pool;
    pool.run = &run;
    LinkTester stagingLinks;  // every content lies in the same folder
    for (const auto& [hash, size] : needed) {
        const std::filesystem::path staged = run.staging / hash;
        twplatform::PathAttributes attributes;
        const bool usable = stagingLinks.Test(staged, attributes) == 0 && !attributes.directory &&
                            attributes.size == size && HashTestedFile(staged) == hash;
        if (!usable) {
            pool.list.push_back(DownloadItem{hash, size});
            pool.total += size;
        }
    }

    // Every path of a shared content but the last is placed as a copy, which needs room of
    // its own beside the download.
    std::map<std::string, std::size_t> uses;
    for (const std::string& key : paths) uses[manifest.files.at(key).sha256] += 1;
    // Saturating: a manifest's sizes are not bounded in sum, and a wrapped total would pass.
    std::uint64_t required = kFreeSpaceMargin;
    auto add = [&required](std::uint64_t bytes) {
        if (__builtin_add_overflow(required, bytes, &required)) required = UINT64_MAX;
    };
    add(pool.total);
    for (const auto& [hash, count] : uses) {
        std::uint64_t bytes = 0;
        add(__builtin_mul_overflow(count - 1, needed.at(hash), &bytes) ? UINT64_MAX : bytes);
    }
    const std::optional<std::uint64_t> available = twplatform::FreeDiskSpace(run.folder);
    if (!available) Fail("Cannot check available disk space.");
    if (*available < required) {
        Fail("Not enough free disk space to download the update.");
    }

    RunDownloadPool(pool);
    // From here on the cancel flag is not read again: the installation runs to its end.

    reporter.Report(90, "Installing update " + build + "...");
    EnsureGameNotRunning(run.folder);
    {
        // Paths in order share their folders' lookups and link tests.
        twplatform::ListedPathResolver resolver(run.folder);
        LinkTester links;
        for (const std::string& key : paths) {
            const ManifestFile& file = manifest.files.at(key);
            EnsureGameFileReplaceable(resolver.Resolve(file.path), file.path, links);
        }
    }

    KeepInstalledSerial(run);
    const std::filesystem::path marker = run.folder / std::string(kInstallMarkerName);
    EnsureNoLinks(marker);
    twplatform::PathAttributes markerAttributes;
    if (twplatform::GetPathAttributes(marker, markerAttributes) == 0 &&
        !markerAttributes.directory) {
        if (twplatform::RemoveFile(marker) != 0) {
            Fail("Cannot begin the update while the installation marker is locked.");
        }
    }
    KillPoint("marker-removed");
    DeleteStamps(run.folder);
    KillPoint("stamps-deleted");

    std::uint64_t lastReport = 0;
    std::size_t placed = 0;
    std::set<std::filesystem::path> placedFolders;
    const std::size_t count = paths.size();
    // Folders are created here, so a folder's lookup is reused only while the paths name the
    // same folder text (the created folder is then the one resolved); the link tester trusts
    // only folders it found to exist.
    twplatform::ListedPathResolver resolver(run.folder);
    LinkTester links;
    for (const std::string& key : paths) {
        const ManifestFile& file = manifest.files.at(key);
        const std::filesystem::path source = run.staging / file.sha256;
        const std::filesystem::path target = resolver.Resolve(file.path);
        // Each folder is created once; the link test of every target still covers its whole
        // chain up to "/".
        if (placedFolders.count(target.parent_path()) == 0)
            CreateInstallFolder(target.parent_path());
        twplatform::PathAttributes targetAttributes;
        links.Test(target, targetAttributes);

        std::filesystem::path moving = source;
        if (--uses[file.sha256] != 0) {
            // Every path of a shared content but the last takes a copy.
            moving = run.staging / (file.sha256 + ".copy");
            if (int error = CopyWholeFile(source, moving); error != 0) {
                if (error == twplatform::kErrorDiskFull) Fail(kDiskFull);
                ThrowReplaceError(file.path, error);
            }
        }
        // The game's programs must stay startable after the move.
        if (IsExeName(file.path)) ::chmod(moving.c_str(), 0755);
        // Contents and folder entries are flushed together after the last file, before
        // anything vouches for them.
        if (int error = twplatform::MovePath(moving, target, twplatform::kMoveReplaceExisting);
            error != 0) {
            ThrowReplaceError(file.path, error);
        }
        placedFolders.insert(target.parent_path());
        ++placed;
        KillPoint("placed");

        const std::uint64_t now = TickMs();
        if (now - lastReport >= 100 || placed == count) {
            lastReport = now;
            reporter.Report(
                static_cast<unsigned>(90 + (8 * placed) / std::max<std::size_t>(count, 1)),
                "Installing game update " + build + ": " + std::to_string(placed) + " of " +
                    std::to_string(count) + " files");
        }
    }

    // One flush of the file system puts every placed file, its contents and its folder entry
    // on disk (all of them lie on the install folder's file system: a move cannot leave it).
    // A run that placed nothing has nothing to flush: the file system's other writes are not
    // its business.
    if (placed != 0 && fileSystem.Sync() != 0) Fail(kDiskFull);

    reporter.Report(98, "Finishing game update " + build + "...");
    // The comparison left the old marker only the rows of files the new build drops.
    for (const auto& [key, entry] : run.oldMarker.files) {
        const std::filesystem::path p = twplatform::ResolveListedPath(run.folder, entry.path);
        EnsureNoLinks(p);
        if (IsPlainFile(p)) twplatform::RemoveFile(p);
    }
    KillPoint("dropped-removed");
    run.oldMarker = InstallManifest{};  // not needed any more; frees its rows early
    // The texts of the marker and the stamps are made next, each larger than the heap hands
    // out by itself: the memory freed since the comparison goes back first.
    twplatform::ReleaseFreeMemory();
    MoveForeignBinariesAside(run.folder, [&manifest](std::string_view folded) {
        return manifest.files.count(std::string(folded)) != 0;
    });
    KillPoint("foreign-moved");
    if (run.launcherDiffers) {
        ReplaceLauncher(run.folder, run.staging / manifest.launcherSha256);
        KillPoint("launcher-swapped");
    }

    // The marker (its temporary staged during the hash check, or written and flushed now) is
    // moved into place on a thread of its own while this one makes the stamps' text (in memory
    // only: the stamps file itself is written after the marker).
    std::shared_ptr<const std::string> markerText = std::move(run.newMarkerText);
    if (markerText == nullptr) {
        markerText = std::make_shared<const std::string>(ComposeUpdateMarker(manifest));
    }
    std::exception_ptr markerError;
    auto writeMarker = [&] {
        try {
            if (!run.stagedMarker ||
                !PlaceStagedInstallMarker(run.folder, run.staging, *run.stagedMarker)) {
                WriteInstallMarker(run.folder, run.staging, *markerText);
            }
        } catch (...) {
            markerError = std::current_exception();
        }
    };
    std::shared_ptr<const std::string> stampsText;
    {
        std::jthread markerWriter;
        try {
            markerWriter = std::jthread(writeMarker);
        } catch (const std::system_error&) {
            writeMarker();
        }
        // The comparison's facts of the files that stayed, in row order; placed files are
        // read again.
        const bool factsKept = run.keptFacts.size() == manifest.files.size();
        std::vector<StampSourceView> sources;
        sources.reserve(manifest.files.size());
        std::size_t row = 0;
        for (const auto& [key, file] : manifest.files) {
            StampSourceView source{key, file.path, file.sha256};
            if (factsKept && run.keptFacts[row].known) {
                source.factsKnown = true;
                source.size = run.keptFacts[row].size;
                source.lastWrite = run.keptFacts[row].lastWrite;
            }
            sources.push_back(source);
            ++row;
        }
        stampsText = std::make_shared<const std::string>(ComposeStamps(run.folder, sources));
        // Remembered for the verifications that read the stamps back (the executable
        // folder's).
        RememberStampsText(stampsText, kExecutableFolderPrefix);
    }
    if (markerError) std::rethrow_exception(markerError);
    markerText.reset();  // kept only as long as it is remembered
    KillPoint("marker-written");
    // The manifest's rows and the comparison's facts are not needed any more: a large build's
    // are given back on a thread of their own while the stamps are written and the
    // installation is verified.
    std::jthread disposer =
        FreeOnOwnThread(std::move(run.manifest.files), std::move(run.keptFacts));

    EnsureNoLinks(run.staging);
    RemoveTreeQuietly(run.staging);
    KillPoint("staging-removed");

    WriteStampsText(run.folder, *stampsText);
    KillPoint("stamps-written");

    reporter.Report(99, "Verifying installed game update " + build + "...");
    if (!VerifyInstallation(run.folder, false).empty()) {
        Fail("The updated game failed verification.");
    }
    run.result->filesInstalled = placed;
    run.result->launcherUpdated = run.launcherDiffers;
    reporter.Report(100, "Update " + build + " installed.");
}

}  // namespace twlauncher
