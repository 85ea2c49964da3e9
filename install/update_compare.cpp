// CompareInstalledFiles: which listed files can stay, which must be fetched, and the hash
// check pool for the ones that only hashing can settle.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/installer_lock.h"
#include "install/path_classes.h"
#include "install/path_rules.h"
#include "install/update_engine.h"
#include "platform/dir_list.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace twlauncher {
namespace {

enum Verdict : std::uint8_t { kFetch = 0, kKeep = 1, kCheck = 2 };

// Five seconds in 100 ns units: a file written at least this long before the marker was
// already in place when the marker vouched for it.
constexpr std::uint64_t kMarkerTrustMargin = 50000000;

[[noreturn]] void Fail(const std::string& text) { ThrowRuntimeError(text); }

// Everything before the last separator, with the separators directly before it dropped.
std::string FolderOf(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return {};
    while (cut > 0 && (path[cut - 1] == '\\' || path[cut - 1] == '/')) --cut;
    return path.substr(0, cut);
}

std::uint64_t TickMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::size_t Utf16Units(const std::string& utf8) { return twplatform::Utf8ToUtf16(utf8).size(); }

struct Row {
    const std::string* key;
    const ManifestFile* file;
};

struct CheckPool {
    const UpdateRun* run = nullptr;
    const std::vector<Row>* rows = nullptr;
    std::vector<std::uint8_t>* verdicts = nullptr;
    std::vector<KnownFileFacts>* facts = nullptr;
    std::vector<std::size_t> queue;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr firstError;
    std::mutex lock;
    std::uint64_t lastTick = 0;
};

void RunCheckWorker(CheckPool& pool) {
    try {
        // Each worker takes files in queue order, mostly several of one folder in a row: the
        // folder's lookup and the link tests above it are shared by them.
        twplatform::ListedPathResolver resolver(pool.run->folder);
        LinkTester links;
        for (;;) {
            if (pool.run->Cancelled() || pool.stop.load()) return;
            const std::size_t k = pool.next.fetch_add(1);
            if (k >= pool.queue.size()) return;
            const std::size_t row = pool.queue[k];
            const Row& r = (*pool.rows)[row];
            // A file of another size is fetched unread; the size and last write seen when it
            // was opened are the ones its hash belongs to, so they make its stamp.
            const CheckedFile checked =
                CheckListedFile(resolver, r.file->path, r.file->size, links);
            const bool keep = checked.sizeMatches && checked.sha256 == r.file->sha256;
            (*pool.verdicts)[row] = keep ? kKeep : kFetch;
            if (keep) (*pool.facts)[row] = KnownFileFacts{true, checked.size, checked.lastWrite};
            const std::size_t d = pool.done.fetch_add(1) + 1;
            std::lock_guard<std::mutex> guard(pool.lock);
            const std::uint64_t now = TickMs();
            if (now - pool.lastTick >= 100 || d == pool.queue.size()) {
                pool.lastTick = now;
                pool.run->reporter->Report(static_cast<unsigned>(6 + (4 * d) / pool.queue.size()),
                                           "Checking your game files: " + std::to_string(d) +
                                               " of " + std::to_string(pool.queue.size()));
            }
        }
    } catch (...) {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.firstError) pool.firstError = std::current_exception();
        pool.stop.store(true);
    }
}

// While the workers hash, this thread would only wait: the marker a completed run writes
// depends on the manifest alone, so it is composed now, and its parse is remembered for the
// verification that reads it back. The manifest is only read meanwhile, by every thread.
void PrepareWhileHashing(UpdateRun& run) {
    try {
        std::string text = ComposeUpdateMarker(run.manifest);
        RememberMarkerText(text);
        run.newMarkerText = std::move(text);
    } catch (...) {
        // The finishing step composes it then.
    }
}

void RunCheckPool(CheckPool& pool, UpdateRun& run) {
    const unsigned count = CheckPoolThreads(std::thread::hardware_concurrency(), pool.queue.size());
    std::vector<std::thread> threads;
    threads.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) threads.emplace_back(RunCheckWorker, std::ref(pool));
    } catch (...) {
        pool.stop.store(true);
        for (std::thread& t : threads) t.join();
        throw;
    }
    PrepareWhileHashing(run);
    for (std::thread& t : threads) t.join();
    if (pool.firstError) std::rethrow_exception(pool.firstError);
    if (pool.run->Cancelled()) Fail("Update cancelled.");
}

}  // namespace

unsigned CheckPoolThreads(unsigned hardwareThreads, std::size_t queued) {
    const unsigned wanted = std::max(std::min(hardwareThreads, 8u), 2u);
    return static_cast<unsigned>(std::min<std::size_t>(wanted, queued));
}

InstalledFileScan ScanInstalledFiles(const std::filesystem::path& folder,
                                     const std::vector<std::string>& listedPaths, bool facts) {
    std::map<std::string, std::string> folders;  // folded folder -> first text seen
    for (const std::string& path : listedPaths) {
        std::string text = FolderOf(path);
        folders.emplace(FoldPathKeyWide(text), std::move(text));
    }

    InstalledFileScan scan;
    std::set<std::string> tested;
    for (const auto& [key, text] : folders) {
        const std::filesystem::path full =
            text.empty() ? folder : twplatform::ResolveListedPath(folder, text);

        // Every directory up to the root is tested once per scan; a missing one is allowed.
        for (std::filesystem::path current = full; !current.empty();) {
            if (!tested.insert(current.native()).second) break;
            twplatform::PathAttributes attributes;
            const int error = twplatform::GetPathAttributes(current, attributes);
            if (error == 0 && attributes.link) Fail("Install path contains a link or junction.");
            if (error != 0 && error != twplatform::kErrorFileNotFound &&
                error != twplatform::kErrorPathNotFound) {
                Fail("Cannot inspect install path.");
            }
            std::filesystem::path parent = current.parent_path();
            if (parent == current) break;
            current = std::move(parent);
        }

        const twplatform::DirListing listing = twplatform::ListDirectory(
            full,
            [&, &key = key](const twplatform::DirEntryFacts& entry) {
                if (entry.directory) return;
                const std::string name = FoldPathKeyWide(entry.name);
                scan.files[key.empty() ? name : key + "\\" + name] =
                    ScannedFile{entry.link, entry.size, entry.lastWrite, entry.factsKnown};
            },
            facts ? twplatform::DirFacts::Full : twplatform::DirFacts::KindOnly);
        if (listing.startError != 0 && listing.startError != twplatform::kErrorFileNotFound &&
            listing.startError != twplatform::kErrorPathNotFound) {
            scan.unreadableFolders.insert(key);
        }
        if (listing.stopError != 0) scan.unreadableFolders.insert(key);
    }
    return scan;
}

ScanLookup FindScannedFile(const InstalledFileScan& scan, const std::string& listedPath) {
    ScanLookup lookup;
    lookup.listedCompletely =
        scan.unreadableFolders.count(FoldPathKeyWide(FolderOf(listedPath))) == 0;
    auto it = scan.files.find(FoldPathKeyWide(listedPath));
    if (it != scan.files.end()) lookup.file = &it->second;
    return lookup;
}

std::vector<std::string> CompareInstalledFiles(UpdateRun& run) {
    run.reporter->Report(2, "Comparing your game files...");
    const StampMap stamps = run.full ? StampMap{} : ReadStamps(run.folder);

    std::vector<Row> rows;
    std::vector<std::string> listed;
    rows.reserve(run.manifest.files.size());
    listed.reserve(run.manifest.files.size());
    for (const auto& [key, file] : run.manifest.files) {
        rows.push_back(Row{&key, &file});
        listed.push_back(file.path);
    }
    const std::size_t n = rows.size();
    std::vector<std::uint8_t> verdicts(n, kFetch);
    std::vector<KnownFileFacts> keptFacts(n);

    // A full run trusts neither stamps nor the marker, so it hashes every present file of the
    // listed size: the sizes are read when the files are opened for hashing, and the scan
    // needs only the kinds of the entries.
    const InstalledFileScan scan = ScanInstalledFiles(run.folder, listed, !run.full);
    listed.clear();
    listed.shrink_to_fit();

    const std::string folderText = run.folder.string();
    const bool folderEndsWithSeparator = !folderText.empty() && folderText.back() == '/';
    const std::size_t folderUnits = Utf16Units(folderText) + (folderEndsWithSeparator ? 0 : 1);

    for (std::size_t i = 0; i < n; ++i) {
        if (run.Cancelled()) Fail("Update cancelled.");
        if (i % 256 == 0) {
            run.reporter->Report(
                static_cast<unsigned>(2 + (4 * i) / n),
                "Comparing your game files: " + std::to_string(i) + " of " + std::to_string(n));
        }
        const std::string& key = *rows[i].key;
        const ManifestFile& file = *rows[i].file;
        // Listed paths are ASCII: one UTF-16 unit per byte.
        if (folderUnits + file.path.size() + 40 >= 260)
            Fail("Choose a shorter install folder path.");

        auto old = run.oldMarker.files.find(key);
        const bool markerSame =
            old != run.oldMarker.files.end() && old->second.sha256 == file.sha256;
        const ScanLookup found = FindScannedFile(scan, file.path);
        std::uint8_t& verdict = verdicts[i];

        if (found.listedCompletely) {
            const ScannedFile* facts = found.file;
            if (facts == nullptr) {
                verdict = kFetch;
            } else if (facts->link) {
                Fail("Install path contains a link or junction.");
            } else if (IsVolatilePath(key)) {
                verdict = kKeep;
            } else if (!facts->factsKnown) {
                verdict = kCheck;  // the size is checked when the file is opened for hashing
            } else if (facts->size != file.size) {
                verdict = kFetch;
            } else if (markerSame && !run.thorough) {
                verdict = kKeep;
            } else if (StampMatches(stamps, key, file.sha256, facts->size, facts->lastWrite)) {
                verdict = kKeep;
            } else if (markerSame && run.markerTimeKnown &&
                       facts->lastWrite + kMarkerTrustMargin <= run.markerTime) {
                verdict = kKeep;
            } else {
                verdict = kCheck;
            }
            if (verdict == kKeep && facts->factsKnown) {
                keptFacts[i] = KnownFileFacts{true, facts->size, facts->lastWrite};
            }
            continue;
        }

        // The folder could not be listed whole: ask the file itself.
        const std::filesystem::path full = twplatform::ResolveListedPath(run.folder, file.path);
        std::uint64_t size = 0;
        std::uint64_t lastWrite = 0;
        if (!IsPlainFile(full)) {
            verdict = kFetch;
        } else if (IsVolatilePath(key)) {
            verdict = kKeep;
        } else if (GetInstalledFileSize(full) != file.size) {
            verdict = kFetch;
        } else if (markerSame && !run.thorough) {
            verdict = kKeep;
        } else if (StampMatchesFile(stamps, key, full, file.sha256)) {
            verdict = kKeep;
        } else if (markerSame && run.markerTimeKnown && GetFileFacts(full, size, lastWrite) &&
                   lastWrite + kMarkerTrustMargin <= run.markerTime) {
            verdict = kKeep;
        } else {
            verdict = kCheck;
        }
    }

    CheckPool pool;
    pool.run = &run;
    pool.rows = &rows;
    pool.verdicts = &verdicts;
    pool.facts = &keptFacts;
    for (std::size_t i = 0; i < n; ++i) {
        if (verdicts[i] == kCheck) pool.queue.push_back(i);
    }
    if (!pool.queue.empty()) RunCheckPool(pool, run);

    std::vector<std::string> fetch;
    for (std::size_t i = 0; i < n; ++i) {
        if (verdicts[i] == kFetch) fetch.push_back(*rows[i].key);
    }
    run.keptFacts = std::move(keptFacts);
    return fetch;
}

}  // namespace twlauncher
