#include "install/file_hash.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "platform/crypto.h"
#include "platform/fs.h"

namespace twlauncher {
namespace {

constexpr std::size_t kBlock = 1048576;
// Files of more blocks than this are worth a reading thread when the caller asks for one.
constexpr std::uint64_t kOverlapMinimum = 4 * kBlock;
// The reading thread runs up to four blocks of 512 KiB ahead (2 MiB in all: one large page of a
// pool thread's kept region), and is woken again once two of them are free.
constexpr std::size_t kOverlapBlocks = 4;
constexpr std::size_t kOverlapBlock = 524288;

// The hashes of the last few large files hashed, by the file's version. A run reads some files
// more than once (the launcher's own file is hashed by the update's launcher test and by each
// verification after it); a file whose version is unchanged has the same bytes, so its hash is
// not computed again. Only large files are kept: a small file costs less to hash than to look
// up, and the list stays a few entries long.
constexpr std::uint64_t kRememberMinimum = 4 * kBlock;
constexpr std::size_t kRemembered = 4;
// The change time is kept in steps of the system's timer tick, so a file changed within the
// last moments could be changed again without its version moving: such a file is not
// remembered (its version is racy).
constexpr std::int64_t kSettledNs = 1000000000;

struct RememberedHash {
    twplatform::FileVersion version;
    std::string sha256;
};

std::mutex gRememberedLock;
std::array<RememberedHash, kRemembered> gRemembered;
std::size_t gNextRemembered = 0;

std::optional<std::string> RecallHash(const twplatform::FileVersion& version) {
    std::lock_guard<std::mutex> guard(gRememberedLock);
    for (const RememberedHash& entry : gRemembered) {
        if (!entry.sha256.empty() && entry.version == version) return entry.sha256;
    }
    return std::nullopt;
}

void RememberHash(const twplatform::FileVersion& version, const std::string& sha256) {
    std::lock_guard<std::mutex> guard(gRememberedLock);
    gRemembered[gNextRemembered] = RememberedHash{version, sha256};
    gNextRemembered = (gNextRemembered + 1) % kRemembered;
}

[[noreturn]] void FailHash() { ThrowRuntimeError("Cannot hash an installed file."); }

// A large file whose version has settled: its hash may be looked up and kept.
bool Rememberable(const twplatform::FileVersion& version) {
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    return version.size >= kRememberMinimum && version.changeNs < nowNs - kSettledNs &&
           version.writeNs < nowNs - kSettledNs;
}

void RequireSha(const twplatform::Sha256& sha) {
    switch (sha.status()) {
        case twplatform::Sha256::Status::Ok:
            return;
        case twplatform::Sha256::Status::Unavailable:
            ThrowRuntimeError("SHA-256 is unavailable.");
        case twplatform::Sha256::Status::InitFailed:
            ThrowRuntimeError("SHA-256 initialization failed.");
    }
}

// Whether a read of got bytes into a block of size, bringing the bytes read to total, ended the
// file: a read that returned nothing, or a short read that stopped where the open's status put
// the end (so the read that would return nothing is left out: most files of a game fit in one
// block, so it would be every other read).
bool ReadReachedEnd(std::size_t got, std::size_t size, std::uint64_t total,
                    std::uint64_t expectedSize) {
    return got == 0 || (got < size && total == expectedSize);
}

// The digest as 64 lower-case hex digits; throws the hash's text when its last step fails.
std::string FinishHex(twplatform::Sha256& sha) {
    std::array<std::uint8_t, 32> digest{};
    if (!sha.Final(digest)) FailHash();
    return twplatform::HexLower(digest.data(), digest.size());
}

// Reads the file to its end in blocks of the buffer's size and hashes each; false when a read
// failed.
bool HashBuffered(const twplatform::FileHandle& file, const std::filesystem::path& path,
                  twplatform::Sha256& sha, unsigned char* buffer, std::size_t size,
                  std::uint64_t expectedSize) {
    int err = 0;
    std::uint64_t total = 0;
    for (;;) {
        auto got = twplatform::ReadSome(file, buffer, size, err, path);
        if (!got) return false;
        if (*got == 0) return true;
        if (!sha.Update(buffer, *got)) FailHash();
        total += *got;
        if (ReadReachedEnd(*got, size, total, expectedSize)) return true;
    }
}

// Files this small are read through a buffer on the stack: most files of a game are small,
// and a fresh 1 MiB buffer for each cost more than hashing it.
constexpr std::size_t kSmallFile = 65536;

// A hashing pool reads through smaller blocks: with every core of the pool copying out of the
// page cache at once, a block that stays in the core's own cache for the hashing spares the
// memory bus, and eight threads hold little memory (which costs time to take and again to
// give back at exit).
constexpr std::size_t kPoolBlock = 262144;

bool HashBlocks(const twplatform::FileHandle& file, const std::filesystem::path& path,
                twplatform::Sha256& sha, std::uint64_t expectedSize, std::size_t block = kBlock) {
    if (expectedSize < kSmallFile) {
        // Written by each read before use; aligned as a cache line, which the kernel's copy
        // out of the page cache needs to run at full speed.
        alignas(64) std::array<unsigned char, kSmallFile> buffer;
        return HashBuffered(file, path, sha, buffer.data(), buffer.size(), expectedSize);
    }
    // Every byte of the buffer is written by a read before it is hashed, so it is not zeroed
    // first: clearing 1 MiB cost more than hashing a small file.
    twplatform::IoBuffer buffer = twplatform::NewIoBuffer(block);
    return HashBuffered(file, path, sha, buffer.get(), block, expectedSize);
}

// The same reads and digest steps, with the reads done by a second thread a few blocks ahead,
// so that copying the next block out of the page cache overlaps hashing this one. The file is
// still read in order and to its end; only one file is hashed at a time.
class OverlappedHash {
  public:
    // Reads into kept's blocks (made on the first use), else into blocks of its own. Throws
    // std::bad_alloc.
    OverlappedHash(const twplatform::FileHandle& file, const std::filesystem::path& path,
                   ReadAheadBlocks* kept)
        : file_(file), path_(path) {
        if (kept != nullptr && kept->region.get() == nullptr) {
            kept->region = twplatform::IoRegion(kOverlapBlocks * kOverlapBlock);
        }
        for (std::size_t k = 0; k < kOverlapBlocks; ++k) {
            if (kept != nullptr) {
                blocks_[k].data = kept->region.get() + k * kOverlapBlock;
            } else {
                owned_[k] = twplatform::NewIoBuffer(kOverlapBlock);
                blocks_[k].data = owned_[k].get();
            }
        }
    }

    ~OverlappedHash() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        if (reader_.joinable()) reader_.join();
    }

    // false when no thread could be started (nothing has been read then).
    bool Start() {
        try {
            reader_ = std::thread([this] { ReadAll(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // After Start: false when a read failed; throws when a digest step fails.
    bool Run(twplatform::Sha256& sha) {
        for (std::size_t taken = 0;; ++taken) {
            Block* block = nullptr;
            {
                std::unique_lock<std::mutex> guard(lock_);
                changed_.wait(guard, [&] { return filled_ > taken; });
                block = &blocks_[taken % kOverlapBlocks];
            }
            if (!block->size) return false;      // the read failed
            if (*block->size == 0) return true;  // the end of the file
            if (!sha.Update(block->data, *block->size)) FailHash();
            {
                std::lock_guard<std::mutex> guard(lock_);
                consumed_ = taken + 1;
            }
            // The reader, which waits while every block is full, is woken once half of them
            // are free again: it then reads several blocks in a row instead of being woken
            // (and put to sleep again) for every block.
            if ((taken + 1) % (kOverlapBlocks / 2) == 0) changed_.notify_all();
        }
    }

  private:
    struct Block {
        unsigned char* data = nullptr;    // in the kept region, or in owned_
        std::optional<std::size_t> size;  // none: the read failed
    };

    void ReadAll() {
        int err = 0;
        for (std::size_t n = 0;; ++n) {
            {
                std::unique_lock<std::mutex> guard(lock_);
                changed_.wait(guard, [&] { return stop_ || n - consumed_ < kOverlapBlocks; });
                if (stop_) return;
            }
            Block& block = blocks_[n % kOverlapBlocks];
            block.size = twplatform::ReadSome(file_, block.data, kOverlapBlock, err, path_);
            const bool last = !block.size || *block.size == 0;
            {
                std::lock_guard<std::mutex> guard(lock_);
                filled_ = n + 1;
            }
            changed_.notify_all();
            if (last) return;
        }
    }

    const twplatform::FileHandle& file_;
    const std::filesystem::path& path_;
    std::array<twplatform::IoBuffer, kOverlapBlocks> owned_;  // without kept blocks
    std::array<Block, kOverlapBlocks> blocks_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;    // blocks read (or failed), guarded by lock_
    std::size_t consumed_ = 0;  // blocks hashed, guarded by lock_
    bool stop_ = false;
    std::thread reader_;
};

}  // namespace

std::string HashFile(const std::filesystem::path& path) {
    EnsureNoLinks(path);
    return HashTestedFile(path);
}

namespace {

// The hash of a file opened for reading whose version was read by the open.
// A file that is read only once per run (a pool's) neither looks for a remembered hash nor
// takes the place of one, and is read in a pool's blocks when it is not read ahead.
enum class Recall { Use, Skip };

std::string HashOpenFile(const twplatform::FileHandle& file, const twplatform::FileVersion& version,
                         const std::filesystem::path& path, bool overlapReads,
                         Recall recall = Recall::Use, ReadAheadBlocks* kept = nullptr) {
    const std::size_t block = recall == Recall::Skip ? kPoolBlock : kBlock;
    twplatform::Sha256 sha;
    RequireSha(sha);

    // The sequential-scan hint: read-ahead in large steps when the file is not cached. A file
    // of one block is read in one step anyway.
    if (version.size > kBlock) {
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    const bool remember = recall == Recall::Use && Rememberable(version);
    if (remember) {
        if (std::optional<std::string> known = RecallHash(version)) return *known;
    }

    bool read = false;
    if (overlapReads && version.size >= kOverlapMinimum) {
        std::optional<OverlappedHash> overlapped;
        try {
            overlapped.emplace(file, path, kept);
        } catch (const std::bad_alloc&) {
        }
        if (overlapped && overlapped->Start()) {
            read = overlapped->Run(sha);
        } else {
            read = HashBlocks(file, path, sha, version.size, block);
        }
    } else {
        read = HashBlocks(file, path, sha, version.size, block);
    }
    if (!read) FailHash();
    std::string sha256 = FinishHex(sha);
    // The version read before the bytes must still be the file's: a file written while it was
    // hashed is not remembered.
    twplatform::FileVersion after;
    if (remember && twplatform::GetFileVersion(file, after) == 0 && after == version) {
        RememberHash(version, sha256);
    }
    return sha256;
}

}  // namespace

std::string HashTestedFile(const std::filesystem::path& path, bool overlapReads) {
    int err = 0;
    twplatform::FileVersion version;
    twplatform::FileHandle file =
        twplatform::OpenFile(path, twplatform::OpenMode::Read, err, &version);
    if (!file.valid()) ThrowRuntimeError("Cannot read an installed file.");
    return HashOpenFile(file, version, path, overlapReads);
}

std::string HashOpenedFile(const twplatform::FileHandle& file,
                           const twplatform::FileVersion& version,
                           const std::filesystem::path& path, bool overlapReads) {
    return HashOpenFile(file, version, path, overlapReads);
}

twplatform::FileHandle OpenListedFile(twplatform::ListedPathResolver& resolver,
                                      std::string_view listed, std::filesystem::path& path,
                                      twplatform::FileVersion& version) {
    int err = 0;
    path = resolver.ResolveFolder(listed);
    twplatform::FileHandle file =
        twplatform::OpenFile(path, twplatform::OpenMode::Read, err, &version);
    if (!file.valid() &&
        (err == twplatform::kErrorFileNotFound || err == twplatform::kErrorPathNotFound)) {
        std::filesystem::path found = resolver.Resolve(listed);
        if (found != path) {
            path = std::move(found);
            file = twplatform::OpenFile(path, twplatform::OpenMode::Read, err, &version);
        }
    }
    return file;
}

CheckedFile CheckListedFile(twplatform::ListedPathResolver& resolver, std::string_view listed,
                            std::uint64_t expectedSize, LinkTester& links,
                            ReadAheadBlocks* readAhead) {
    int err = 0;
    twplatform::FileVersion version;
    std::filesystem::path path;
    twplatform::FileHandle file = OpenListedFile(resolver, listed, path, version);
    if (!file.valid()) {
        // Not a regular file that opens: the path's own link test gives the text a link,
        // FIFO or device deserves, and a file that still does not open the hash's own.
        twplatform::PathAttributes attributes;
        links.Test(path, attributes);
        file = twplatform::OpenFile(path, twplatform::OpenMode::Read, err, &version);
        if (!file.valid()) ThrowRuntimeError("Cannot read an installed file.");
    } else {
        // The open followed no link and found a regular file: only the folders remain.
        links.TestFolders(path);
    }
    CheckedFile checked;
    checked.size = version.size;
    checked.lastWrite = twplatform::LastWriteOf(version);
    if (version.size != expectedSize) return checked;
    checked.sizeMatches = true;
    checked.sha256 =
        HashOpenFile(file, version, path, readAhead != nullptr, Recall::Skip, readAhead);
    return checked;
}

namespace {

// HashListedFilesAhead's reading threads: the paths are dealt out in turn (the first thread
// takes the first path, the second the second, and so on), each thread filling up to sixteen
// slots of 256 KiB of its own ahead of the hashing. A small file costs its reading thread an
// open, a status read, a read and a close, about four times as long as hashing it, so a run of
// small files needs several threads opening ahead to keep the hashing busy; a large file is
// read up to 4 MiB ahead while the hashing works through the one before it.
constexpr std::size_t kAheadReaders = 3;
constexpr std::size_t kAheadSlots = 16;
constexpr std::size_t kAheadBlock = 262144;

class ListedFilesAhead {
  public:
    using ListedAt = std::function<std::string_view(std::size_t)>;
    using Found = std::function<bool(std::size_t, const std::optional<std::string>&)>;

    ListedFilesAhead(const std::filesystem::path& folder, std::size_t count,
                     const ListedAt& listedAt)
        : folder_(folder),
          count_(count),
          listedAt_(listedAt),
          rings_(std::min(kAheadReaders, count)) {
        for (Ring& ring : rings_) {
            for (Slot& slot : ring.slots) slot.data = twplatform::NewIoBuffer(kAheadBlock);
        }
    }

    ~ListedFilesAhead() {
        for (Ring& ring : rings_) {
            {
                std::lock_guard<std::mutex> guard(ring.lock);
                ring.stop = true;
            }
            ring.space.notify_one();
        }
        for (std::thread& reader : readers_) reader.join();
    }

    // false when not every thread could be started (nothing is used from those that did).
    bool Start() {
        try {
            for (std::size_t k = 0; k < rings_.size(); ++k)
                readers_.emplace_back([this, k] { ReadAll(k); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // After Start, on the calling thread: hashes the slots as they come and answers each path.
    void Run(const Found& found) {
        std::optional<twplatform::Sha256> sha;
        for (std::size_t index = 0; index < count_;) {
            Ring& ring = rings_[index % rings_.size()];
            Slot& slot = Take(ring);
            std::optional<std::string> sha256;
            switch (slot.kind) {
                case Slot::Kind::Failed: {
                    std::exception_ptr error = slot.error;
                    Release(ring);
                    std::rethrow_exception(error);
                }
                case Slot::Kind::NoFile:
                    break;
                case Slot::Kind::Known:
                    sha256 = std::move(slot.known);
                    break;
                case Slot::Kind::Bytes: {
                    if (slot.first) {
                        sha.emplace();
                        RequireSha(*sha);
                    }
                    if (slot.size != 0 && !sha->Update(slot.data.get(), slot.size)) FailHash();
                    if (!slot.last) {
                        Release(ring);
                        continue;
                    }
                    sha256 = FinishHex(*sha);
                    if (slot.remember) RememberHash(slot.version, *sha256);
                    break;
                }
            }
            Release(ring);
            if (!found(index, sha256)) return;
            ++index;
        }
    }

  private:
    struct Slot {
        enum class Kind : std::uint8_t {
            Bytes,   // a block of the file's bytes
            Known,   // the file's hash, remembered from an earlier read of the same version
            NoFile,  // no regular file opened without following a link
            Failed,  // error says why; nothing follows from this thread
        };
        twplatform::IoBuffer data;
        Kind kind = Kind::NoFile;
        std::size_t size = 0;             // Bytes: how many
        bool first = false;               // Bytes: the file's first block
        bool last = false;                // Bytes: its last one (perhaps empty)
        bool remember = false;            // last Bytes: the version stayed while it was read
        twplatform::FileVersion version;  // likewise: the version to keep the hash under
        std::string known;                // Known
        std::exception_ptr error;         // Failed
    };

    // One reading thread's slots, filled and taken in turn.
    struct Ring {
        std::array<Slot, kAheadSlots> slots;
        std::mutex lock;                // guards what follows
        std::condition_variable ready;  // a slot was filled
        std::condition_variable space;  // slots were freed, or the hashing stopped
        std::size_t produced = 0;
        std::size_t consumed = 0;
        bool readerWaits = false;
        bool hasherWaits = false;
        bool stop = false;
    };

    // Reading thread: the next free slot, or null once the hashing stopped.
    static Slot* Next(Ring& ring) {
        std::unique_lock<std::mutex> guard(ring.lock);
        while (!ring.stop && ring.produced - ring.consumed >= kAheadSlots) {
            ring.readerWaits = true;
            ring.space.wait(guard);
            ring.readerWaits = false;
        }
        return ring.stop ? nullptr : &ring.slots[ring.produced % kAheadSlots];
    }

    static void Publish(Ring& ring) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> guard(ring.lock);
            ++ring.produced;
            wake = ring.hasherWaits;
        }
        if (wake) ring.ready.notify_one();
    }

    // Hashing thread: the next filled slot.
    static Slot& Take(Ring& ring) {
        std::unique_lock<std::mutex> guard(ring.lock);
        while (ring.consumed == ring.produced) {
            ring.hasherWaits = true;
            ring.ready.wait(guard);
            ring.hasherWaits = false;
        }
        return ring.slots[ring.consumed % kAheadSlots];
    }

    // A waiting reader is woken once half its slots are free, not for each one: the hashing
    // mostly keeps the readers waiting, and a wake-up per small file cost more than its read.
    static void Release(Ring& ring) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> guard(ring.lock);
            ++ring.consumed;
            wake = ring.readerWaits && ring.produced - ring.consumed <= kAheadSlots / 2;
        }
        if (wake) ring.space.notify_one();
    }

    void ReadAll(std::size_t first) {
        Ring& ring = rings_[first];
        twplatform::ListedPathResolver resolver(folder_);
        LinkTester links;
        for (std::size_t index = first; index < count_; index += rings_.size()) {
            Slot* slot = Next(ring);
            if (!slot) return;
            try {
                slot->first = true;
                std::filesystem::path path;
                twplatform::FileVersion version;
                const twplatform::FileHandle file =
                    OpenListedFile(resolver, listedAt_(index), path, version);
                if (!file.valid()) {
                    slot->kind = Slot::Kind::NoFile;
                    Publish(ring);
                    continue;
                }
                links.TestFolders(path);
                const bool remember = Rememberable(version);
                if (remember) {
                    if (std::optional<std::string> known = RecallHash(version)) {
                        slot->kind = Slot::Kind::Known;
                        slot->known = std::move(*known);
                        Publish(ring);
                        continue;
                    }
                }
                if (version.size > kBlock) {
                    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
                }
                int err = 0;
                std::uint64_t total = 0;
                for (;;) {
                    auto got = twplatform::ReadSome(file, slot->data.get(), kAheadBlock, err, path);
                    if (!got) FailHash();
                    total += *got;
                    slot->kind = Slot::Kind::Bytes;
                    slot->size = *got;
                    slot->last = ReadReachedEnd(*got, kAheadBlock, total, version.size);
                    if (slot->last) {
                        twplatform::FileVersion after;
                        slot->remember = remember && twplatform::GetFileVersion(file, after) == 0 &&
                                         after == version;
                        slot->version = version;
                    }
                    const bool last = slot->last;
                    Publish(ring);
                    if (last) break;
                    slot = Next(ring);
                    if (!slot) return;
                    slot->first = false;
                }
            } catch (...) {
                slot->kind = Slot::Kind::Failed;
                slot->error = std::current_exception();
                Publish(ring);
                return;
            }
        }
    }

    const std::filesystem::path& folder_;
    const std::size_t count_;
    const ListedAt& listedAt_;
    std::vector<Ring> rings_;  // one per reading thread
    std::vector<std::thread> readers_;
};

}  // namespace

void HashListedFilesAhead(
    const std::filesystem::path& folder, std::size_t count,
    const std::function<std::string_view(std::size_t)>& listedAt,
    const std::function<bool(std::size_t, const std::optional<std::string>&)>& found) {
    if (count == 0) return;
    {
        ListedFilesAhead ahead(folder, count, listedAt);
        if (ahead.Start()) {
            ahead.Run(found);
            return;
        }
    }
    // No second thread: the same opens, tests and hashes, one path at a time.
    twplatform::ListedPathResolver resolver(folder);
    LinkTester links;
    for (std::size_t index = 0; index < count; ++index) {
        std::filesystem::path path;
        twplatform::FileVersion version;
        const twplatform::FileHandle file =
            OpenListedFile(resolver, listedAt(index), path, version);
        std::optional<std::string> sha256;
        if (file.valid()) {
            links.TestFolders(path);
            sha256 = HashOpenFile(file, version, path, false);
        }
        if (!found(index, sha256)) return;
    }
}

}  // namespace twlauncher
