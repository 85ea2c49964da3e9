// CompareInstalledFiles: which listed files can stay, which must be fetched, and the hash
// check pool for the ones that only hashing can settle.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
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
#include "platform/memory.h"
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

// What a check pool knows of a row it may hash.
enum RowState : std::uint8_t { kUndecided = 0, kNotQueued = 1, kQueued = 2 };

}  // namespace

// The hash check pool. Its threads take the rows of its list, largest files first, and hash
// each; every row's outcome goes to that row's own slots. A pool started by the
// comparison lists only queued rows. A pool started early lists every row that may be queued,
// before the verdicts are known: until Decide, a finished or failed row is only noted (a
// failure there may belong to a file that is fetched anyway), and rows found not to be
// queued are skipped from then on.
class CheckPool {
  public:
    // A pool of the rows the comparison queued.
    CheckPool(const UpdateRun& run, const std::vector<std::size_t>& queue) : CheckPool(run, true) {
        files_.reserve(run.manifest.files.size());
        for (const auto& entry : run.manifest.files) files_.push_back(&entry.second);
        std::vector<std::pair<std::uint64_t, std::size_t>> order;  // size, row
        order.reserve(queue.size());
        for (std::size_t row : queue) order.emplace_back(files_[row]->size, row);
        LargestFirst(order);
        for (std::size_t row : list_) state_[row].store(kQueued, std::memory_order_relaxed);
        queued_ = list_.size();
    }

    // A pool started early: every row that may be queued, which is every row but the volatile
    // ones (one walk through the manifest finds them and their sizes).
    explicit CheckPool(const UpdateRun& run) : CheckPool(run, false) {
        files_.reserve(run.manifest.files.size());
        std::vector<std::pair<std::uint64_t, std::size_t>> order;  // size, row
        order.reserve(run.manifest.files.size());
        for (const auto& [key, file] : run.manifest.files) {
            if (!IsVolatilePath(key)) order.emplace_back(file.size, files_.size());
            files_.push_back(&file);
        }
        LargestFirst(order);
    }

    std::size_t Listed() const { return list_.size(); }

    ~CheckPool() { Stop(); }

    // Starts the threads; when one cannot start, stops and joins the others and throws.
    void Start(std::size_t queued) {
        const unsigned count = CheckPoolThreads(std::thread::hardware_concurrency(), queued);
        threads_.reserve(count);
        try {
            for (unsigned i = 0; i < count; ++i)
                threads_.emplace_back([this] { RunCheckWorker(); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    // Early pools: the row's verdict is not Check, so the row is not hashed from now on.
    void Skip(std::size_t row) { state_[row].store(kNotQueued, std::memory_order_relaxed); }

    // Early pools: every verdict is known; queued says which rows the pool's outcomes count
    // for. A queued row that already failed stops the pool with its error.
    void Decide(const std::vector<std::uint8_t>& verdicts) {
        std::lock_guard<std::mutex> guard(lock_);
        std::size_t queued = 0;
        for (std::size_t row = 0; row < verdicts.size(); ++row) {
            const bool check = verdicts[row] == kCheck;
            state_[row].store(check ? kQueued : kNotQueued, std::memory_order_relaxed);
            queued += check ? 1 : 0;
        }
        queued_ = queued;
        decided_ = true;
        for (auto& [row, error] : earlyFailures_) {
            if (state_[row].load(std::memory_order_relaxed) == kQueued) {
                FailedLocked(error);
                break;
            }
        }
        earlyFailures_.clear();
        for (std::size_t row : earlyDone_) {
            if (state_[row].load(std::memory_order_relaxed) == kQueued) ++done_;
        }
        earlyDone_.clear();
        if (done_ != 0) ReportLocked();
    }

    // Joins the threads (Decide called first, or the pool listed queued rows only), then
    // rethrows the first error or throws "Update cancelled.". Every queued row then has its
    // verdict, Keep or Fetch, and the facts a kept file was hashed with.
    void Finish() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        if (firstError_) std::rethrow_exception(firstError_);
        if (run_.Cancelled()) Fail("Update cancelled.");
    }

    std::uint8_t Verdict(std::size_t row) const { return verdicts_[row]; }
    const KnownFileFacts& Facts(std::size_t row) const { return facts_[row]; }

  private:
    CheckPool(const UpdateRun& run, bool decided)
        : run_(run),
          state_(std::make_unique<std::atomic<std::uint8_t>[]>(run.manifest.files.size())),
          verdicts_(run.manifest.files.size(), kFetch),
          facts_(run.manifest.files.size()),
          decided_(decided) {}

    // The list, largest files first: a large file taken last would leave one thread hashing it
    // while the others have nothing left, and the small ones fill the gaps. Equal sizes keep
    // row order.
    void LargestFirst(std::vector<std::pair<std::uint64_t, std::size_t>>& order) {
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        list_.resize(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) list_[k] = order[k].second;
    }

    void Stop() {
        stop_.store(true);
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    // Under lock_.
    void ReportLocked() {
        const std::uint64_t now = TickMs();
        if (now - lastTick_ >= 100 || done_ == queued_) {
            lastTick_ = now;
            run_.reporter->Report(static_cast<unsigned>(6 + (4 * done_) / queued_),
                                  "Checking your game files: " + std::to_string(done_) + " of " +
                                      std::to_string(queued_));
        }
    }

    void RunCheckWorker() {
        try {
            // Rows of one size keep their order, so a worker mostly takes several of one folder
            // in a row: the folder's lookup and the link tests above it are shared by them.
            twplatform::ListedPathResolver resolver(run_.folder);
            LinkTester links;
            ReadAheadBlocks readAhead;
            for (;;) {
                if (run_.Cancelled() || stop_.load()) return;
                const std::size_t k = next_.fetch_add(1);
                if (k >= list_.size()) return;
                const std::size_t row = list_[k];
                if (state_[row].load(std::memory_order_relaxed) == kNotQueued) continue;
                if (!CheckRow(row, resolver, links, readAhead)) return;
            }
        } catch (...) {
            Failed(std::current_exception());
        }
    }

    // Hashes one row; false when the worker must end.
    bool CheckRow(std::size_t row, twplatform::ListedPathResolver& resolver, LinkTester& links,
                  ReadAheadBlocks& readAhead) {
        try {
            const ManifestFile& file = *files_[row];
            // A file of another size is fetched unread; the size and last write seen when it
            // was opened are the ones its hash belongs to, so they make its stamp. A large file
            // is read a few blocks ahead by a thread of its own: the copy out of the page cache
            // then runs beside the hashing instead of adding to it (an eighth of the pool's
            // time on a tree of large files).
            const CheckedFile checked =
                CheckListedFile(resolver, file.path, file.size, links, &readAhead);
            const bool keep = checked.sizeMatches && checked.sha256 == file.sha256;
            verdicts_[row] = keep ? kKeep : kFetch;
            if (keep) facts_[row] = KnownFileFacts{true, checked.size, checked.lastWrite};
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock_);
            if (!decided_) {
                // Perhaps a file that is fetched anyway: judged once the verdicts are known.
                earlyFailures_.emplace_back(row, std::current_exception());
                return true;
            }
            if (state_[row].load(std::memory_order_relaxed) != kQueued) return true;
            FailedLocked(std::current_exception());
            return false;
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (!decided_) {
            earlyDone_.push_back(row);
        } else if (state_[row].load(std::memory_order_relaxed) == kQueued) {
            ++done_;
            ReportLocked();
        }
        return true;
    }

    void Failed(std::exception_ptr error) {
        std::lock_guard<std::mutex> guard(lock_);
        FailedLocked(std::move(error));
    }

    // The first error wins; the other workers finish the file they hash and take no other.
    void FailedLocked(std::exception_ptr error) {
        if (!firstError_) firstError_ = std::move(error);
        stop_.store(true);
    }

    const UpdateRun& run_;
    std::vector<const ManifestFile*> files_;              // by row
    std::vector<std::size_t> list_;                       // rows in the order they are taken
    std::unique_ptr<std::atomic<std::uint8_t>[]> state_;  // RowState by row
    std::vector<std::uint8_t> verdicts_;  // by row, written by the worker that took it
    std::vector<KnownFileFacts> facts_;   // likewise
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
    std::mutex lock_;  // guards what follows, and the reporter
    bool decided_;
    std::size_t queued_ = 0;
    std::size_t done_ = 0;
    std::uint64_t lastTick_ = 0;
    std::exception_ptr firstError_;
    std::vector<std::pair<std::size_t, std::exception_ptr>> earlyFailures_;  // before Decide
    std::vector<std::size_t> earlyDone_;                                     // likewise
};

namespace {

// While the workers hash, this thread would only wait: the marker a completed run writes
// depends on the manifest alone, so it is composed and written to its temporary now, and it is
// remembered with its parse for the verifications that read it back. The manifest is only read
// meanwhile, by every thread.
void PrepareWhileHashing(UpdateRun& run) {
    try {
        auto text = std::make_shared<const std::string>(ComposeUpdateMarker(run.manifest));
        RememberMarkerText(text);
        run.newMarkerText = text;
        // Its temporary is written and flushed now too; it replaces the marker only at the end.
        run.stagedMarker = StageInstallMarker(run.staging, *text);
    } catch (...) {
        // The finishing step composes it then.
    }
}

// After the comparison the old marker's rows are needed only for the files the new build
// drops (they are removed once the new files are in place): the rows of the files it still
// lists, and of volatile files, are given back. Both lists are in key order.
void DropMarkerRowsStillListed(UpdateRun& run) {
    auto listed = run.manifest.files.begin();
    auto& rows = run.oldMarker.files;
    for (auto it = rows.begin(); it != rows.end();) {
        while (listed != run.manifest.files.end() && listed->first < it->first) ++listed;
        const bool stillListed = listed != run.manifest.files.end() && listed->first == it->first;
        it = stillListed || IsVolatilePath(it->first) ? rows.erase(it) : std::next(it);
    }
}

}  // namespace

EarlyCheckPool::EarlyCheckPool() = default;
EarlyCheckPool::~EarlyCheckPool() = default;

void EarlyCheckPool::Start(const UpdateRun& run) {
    // A volatile file is never hashed; every other listed file may be.
    auto pool = std::make_unique<CheckPool>(run);
    if (pool->Listed() == 0) return;
    try {
        pool->Start(pool->Listed());
    } catch (...) {
        return;  // the comparison starts a pool of its own and meets the failure there
    }
    pool_ = std::move(pool);
}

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
    CheckPool* early = run.earlyChecks != nullptr ? run.earlyChecks->get() : nullptr;
    std::vector<std::uint8_t> verdicts(n, kFetch);
    std::vector<KnownFileFacts> keptFacts(n);

    // A full run trusts neither stamps nor the marker, so it hashes every present file of the
    // listed size: the sizes are read when the files are opened for hashing, and the scan
    // needs only the kinds of the entries.
    InstalledFileScan scan = ScanInstalledFiles(run.folder, listed, !run.full);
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
            if (early != nullptr && verdict != kCheck) early->Skip(i);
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
        if (early != nullptr && verdict != kCheck) early->Skip(i);
    }

    // The scan is not needed any more: it is given back while the files are hashed.
    InstalledFileScan spent = std::move(scan);
    CheckPool* pool = early;
    std::optional<CheckPool> late;
    if (pool != nullptr) {
        pool->Decide(verdicts);
    } else {
        std::vector<std::size_t> queue;
        for (std::size_t i = 0; i < n; ++i) {
            if (verdicts[i] == kCheck) queue.push_back(i);
        }
        if (!queue.empty()) {
            pool = &late.emplace(run, queue);
            pool->Start(queue.size());
        }
    }
    if (pool != nullptr) {
        PrepareWhileHashing(run);
        spent = InstalledFileScan{};
        DropMarkerRowsStillListed(run);
        // What was freed goes back now, while this thread would only wait: the heap then
        // neither sorts its many small freed blocks on the first large free after the pool
        // nor holds their pages until the process ends.
        twplatform::ReleaseFreeMemory();
        pool->Finish();
        for (std::size_t i = 0; i < n; ++i) {
            if (verdicts[i] != kCheck) continue;
            verdicts[i] = pool->Verdict(i);
            keptFacts[i] = pool->Facts(i);
        }
    }
    if (pool == nullptr) DropMarkerRowsStillListed(run);
    std::vector<std::string> fetch;
    for (std::size_t i = 0; i < n; ++i) {
        if (verdicts[i] == kFetch) fetch.push_back(*rows[i].key);
    }
    run.keptFacts = std::move(keptFacts);
    return fetch;
}

}  // namespace twlauncher
