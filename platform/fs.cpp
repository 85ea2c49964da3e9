/*
 * Turns Linux file calls into operations that answer with Windows error numbers, translating errno
 * at the point of failure. Operations that a test can make fail ask the installed hook first and
 * touch the disk only when it answers 0. OpenFile yields a FileHandle, which the read, write,
 * size, version and sync calls then work on until it closes. Questions about paths that may not
 * exist yet first climb to the deepest existing ancestor and ask the system about that. The
 * process-wide state is the pair of hooks, guarded by a mutex and an atomic flag;
 * ListedPathResolver also keeps the last folder it resolved.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace twplatform {
namespace fs = std::filesystem;
namespace {

// ---- hooks ----

std::mutex g_hookMutex;
// Shared ownership lets a call that is already running a hook keep it alive while another thread
// replaces or removes it.
std::shared_ptr<const FsFaultHook> g_faultHook;
std::shared_ptr<const StatfsHook> g_statfsHook;
// True while either hook is installed. It lets ordinary file calls skip the mutex when there is
// none.
std::atomic<bool> g_anyHook{false};

// Call with g_hookMutex held, because it reads both pointers. The flag has to cover both, so that
// removing one hook does not switch off the other.
void UpdateAnyHook() { g_anyHook.store(g_faultHook || g_statfsHook, std::memory_order_release); }

// errno to fail with, or 0.
int InjectedFault(FsOp op, const fs::path& path) {
    if (!g_anyHook.load(std::memory_order_acquire)) return 0;
    std::shared_ptr<const FsFaultHook> hook;
    {
        // The lock covers only the copy of the pointer. The hook runs after it is released, so a
        // hook may use these file functions or install another hook without deadlocking on the
        // mutex.
        std::lock_guard<std::mutex> guard(g_hookMutex);
        hook = g_faultHook;
    }
    return hook && *hook ? (*hook)(op, path) : 0;
}

// Answers nullopt both when no hook is installed and when the hook declines the path; in either
// case the caller goes on to the real statfs.
std::optional<long> InjectedFsType(const fs::path& path) {
    if (!g_anyHook.load(std::memory_order_acquire)) return std::nullopt;
    std::shared_ptr<const StatfsHook> hook;
    {
        std::lock_guard<std::mutex> guard(g_hookMutex);
        hook = g_statfsHook;
    }
    return hook && *hook ? (*hook)(path) : std::nullopt;
}

// ---- helpers ----

bool IsLinkMode(mode_t mode) {
    return S_ISLNK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// One second and 250 ns after the Unix epoch gives 116444736000000000 + 10000000 + 2 =
// 116444736010000002; the remainder below 100 ns is dropped.
std::uint64_t ToFileTime(const timespec& t) {
    // Times before 1970 become 0, because a negative second count would turn into a huge number in
    // the unsigned sum.
    if (t.tv_sec < 0) return 0;
    return kUnixEpochAsFileTime + static_cast<std::uint64_t>(t.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(t.tv_nsec) / 100ULL;
}

// The deepest leading part of an absolute path that exists (at least "/").
fs::path DeepestExisting(const fs::path& path) {
    // With only /a on disk, /a/b/c fails, then /a/b fails, and /a is returned. A failure for any
    // reason moves up one level, not just a missing name. Since lstat is used, a dangling symlink
    // counts as existing.
    fs::path cur = path;
    struct stat st;
    while (!cur.empty()) {
        if (::lstat(cur.c_str(), &st) == 0) return cur;
        fs::path parent = cur.parent_path();
        // The parent of "/" is "/" itself, so without this test the loop would not end there.
        if (parent == cur) break;
        cur = parent;
    }
    // A relative path with no existing part runs out of parents and falls back to the current
    // folder.
    return path.is_absolute() ? fs::path("/") : fs::path(".");
}

// File-system types that live on another machine.
bool IsNetworkMagic(long type) {
    // Keeps the low 32 bits, because a magic number with its top bit set, such as CIFS, may arrive
    // sign-extended from a signed field and would then match no case.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFUL) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x5346414FUL:  // AFS (OpenAFS)
        case 0x6B414653UL:  // kAFS
        case 0x00C36400UL:  // Ceph
        case 0x01021997UL:  // 9P
        case 0x73757245UL:  // Coda
        case 0x564CUL:      // NCP
            return true;
        default:
            return false;
    }
}

// Local and network FUSE file systems share this number, so it only tells the caller to look up
// the mount's type name.
constexpr long kFuseMagic = 0x65735546;

// Undoes the octal escapes (\040 and so on) of /proc/self/mountinfo fields.
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs three characters after the backslash. For \040 the value runs 0, 4, 32, which is a
        // space; a sequence with a non-octal digit is copied through unchanged.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') ok = false;
                v = v * 8 + (c - '0');
            }
            if (ok) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The file-system type name ("fuse.sshfs", ...) of the mount that holds a resolved path.
std::string MountTypeOf(const fs::path& resolved) {
    // If this cannot be opened, the loop reads nothing and the result is empty, which
    // IsNetworkFuseType answers with false.
    std::ifstream in("/proc/self/mountinfo");
    std::string line, best;
    size_t bestLen = 0;
    const std::string target = resolved.string();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, mountPoint;
        fields >> id >> parent >> dev >> root >> mountPoint;
        std::string tok;
        // A mountinfo line has a varying number of optional fields ended by a lone "-", so the
        // type can only be found by skipping to that mark.
        while (fields >> tok && tok != "-") {
        }
        std::string type;
        fields >> type;
        mountPoint = UnescapeMountField(mountPoint);
        // The character after the prefix must be a slash, so /mnt/a covers /mnt/a/x but not
        // /mnt/ab. The root mount covers everything and, having the shortest name, loses to a more
        // specific mount.
        bool under = target == mountPoint || mountPoint == "/" ||
                     (target.size() > mountPoint.size() &&
                      target.compare(0, mountPoint.size(), mountPoint) == 0 &&
                      target[mountPoint.size()] == '/');
        // Later lines mount over earlier ones at the same point, so ">=" keeps the last.
        if (under && mountPoint.size() >= bestLen) {
            bestLen = mountPoint.size();
            best = type;
        }
    }
    return best;
}

// Matches whole names only, so a FUSE type that is not listed counts as local.
bool IsNetworkFuseType(const std::string& type) {
    static const char* const kNetworkFuse[] = {"fuse.sshfs",    "fuse.rclone",    "fuse.s3fs",
                                               "fuse.gcsfuse",  "fuse.glusterfs", "fuse.curlftpfs",
                                               "fuse.smbnetfs", "fuse.davfs2",    "fuse.afpfs"};
    for (const char* t : kNetworkFuse) {
        if (type == t) return true;
    }
    return false;
}

// The first name in byte order in dir that equals name ignoring A-Z case; empty when none.
std::string FindIgnoringCase(const fs::path& dir, const std::string& name) {
    // Folds only ASCII letters and ignores the locale, so the bytes of accented UTF-8 letters must
    // match exactly.
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    std::string found;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return found;
    while (dirent* entry = ::readdir(d)) {
        std::string_view candidate = entry->d_name;
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < candidate.size() && same; ++i)
            same = lower(candidate[i]) == lower(name[i]);
        // readdir gives no fixed order, so the smallest name is kept to make the answer
        // repeatable. For "readme", README wins over Readme because 'E' sorts before 'e'.
        if (same && (found.empty() || candidate < found)) found = candidate;
    }
    ::closedir(d);
    return found;
}

}  // namespace

// ---- errors ----

int WindowsErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kErrorAccessDenied;
        case EXDEV:
            return kErrorNotSameDevice;
        case ENXIO:
        case ENODEV:
            return kErrorNotReady;
        case ETXTBSY:
        case EBUSY:
            return kErrorSharingViolation;
        case EAGAIN:
            return kErrorLockViolation;
        case EOPNOTSUPP:
            return kErrorNotSupported;
        case EINVAL:
            return kErrorInvalidParameter;
        case ENOSPC:
        case EDQUOT:
            return kErrorDiskFull;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EEXIST:
            return kErrorAlreadyExists;
        case ENAMETOOLONG:
            return kErrorFilenameTooLong;
        case EFBIG:
            return kErrorFileTooLarge;
        case EIO:
            return kErrorIoDevice;
        case ENOMEM:
            return kErrorNoSystemResources;
        case ELOOP:
            return kErrorCantResolveFilename;
        // An unlisted errno still becomes a nonzero number, so a failure cannot be mistaken for
        // the 0 of success.
        default:
            return kErrorGenFailure;
    }
}

void SetFsFaultHook(FsFaultHook hook) {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    // An empty function is stored as a null pointer, which is what UpdateAnyHook tests to clear
    // the flag.
    g_faultHook = hook ? std::make_shared<const FsFaultHook>(std::move(hook)) : nullptr;
    UpdateAnyHook();
}

void SetStatfsHook(StatfsHook hook) {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    g_statfsHook = hook ? std::make_shared<const StatfsHook>(std::move(hook)) : nullptr;
    UpdateAnyHook();
}

// ---- attributes ----

int ReadPathAttributes(const fs::path& path, PathAttributes& out) {
    // Cleared before anything can fail, so an error leaves default values and not those of an
    // earlier path.
    out = PathAttributes{};
    if (int injected = InjectedFault(FsOp::Attributes, path))
        return WindowsErrorFromErrno(injected);
    if (path.empty()) return kErrorPathNotFound;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return WindowsErrorFromErrno(errno);
    out.mode = st.st_mode;
    out.link = IsLinkMode(st.st_mode);
    out.directory = S_ISDIR(st.st_mode);
    // Looks at the owner's write bit alone, whoever the process runs as.
    out.readOnly = (st.st_mode & S_IWUSR) == 0;
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    out.lastWrite = ToFileTime(st.st_mtim);
    return 0;
}

int GetPathAttributes(const fs::path& path, PathAttributes& out) {
    static constexpr int kSleepsMs[] = {50, 100, 150, 200, 250};
    int error = 0;
    for (int attempt = 0;; ++attempt) {
        error = ReadPathAttributes(path, out);
        bool outOfResources = error >= 1450 && error <= 1453;
        // Stopping at attempt 5 keeps the index below within its five entries; the waits add up to
        // at most 750 ms. Of the errors produced here, ENOMEM (1450) is the one that falls in this
        // range.
        if (!outOfResources || attempt >= 5) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSleepsMs[attempt]));
    }
    return error;
}

// ---- files ----

FileHandle::~FileHandle() { Close(); }

// Closes the descriptor already held before taking over the other one, and the result of that
// close is dropped. Call Close first where it matters.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int FileHandle::Close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    // Cleared even when close fails, because Linux has released the number by then and a second
    // close could hit a file that another thread has just opened.
    fd_ = -1;
    return rc == 0 ? 0 : WindowsErrorFromErrno(errno);
}

namespace {

FileVersion VersionOf(const struct stat& st) {
    constexpr std::int64_t kNs = 1000000000;
    FileVersion version;
    version.device = static_cast<std::uint64_t>(st.st_dev);
    version.inode = static_cast<std::uint64_t>(st.st_ino);
    version.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    version.writeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
    version.changeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
    return version;
}

}  // namespace

std::uint64_t LastWriteOf(const FileVersion& version) {
    constexpr std::int64_t kNs = 1000000000;
    timespec t{};
    t.tv_sec = static_cast<time_t>(version.writeNs / kNs);
    t.tv_nsec = static_cast<long>(version.writeNs % kNs);
    // Division rounds toward zero, so -1 ns first gives 0 s and -1 ns. This turns it into -1 s and
    // 999999999 ns, which ToFileTime recognises as before 1970.
    if (t.tv_nsec < 0) {
        t.tv_nsec += kNs;
        t.tv_sec -= 1;
    }
    return ToFileTime(t);
}

FileHandle OpenFile(const fs::path& path, OpenMode mode, int& error, FileVersion* opened) {
    error = 0;
    // O_NOFOLLOW makes a final symlink fail with ELOOP (1921), O_NONBLOCK lets the open of a FIFO
    // return at once, O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    FsOp op = FsOp::OpenWrite;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            op = FsOp::OpenRead;
            break;
        case OpenMode::WriteExisting:
            flags |= O_WRONLY;
            break;
        case OpenMode::CreateNew:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
        case OpenMode::CreateAlways:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
    }
    // Asked before the open, so an injected failure neither creates nor truncates the file.
    if (int injected = InjectedFault(op, path)) {
        error = WindowsErrorFromErrno(injected);
        return {};
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = WindowsErrorFromErrno(errno);
        return {};
    }
    // The handle owns the descriptor from here on, so the early returns below close it.
    FileHandle file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = WindowsErrorFromErrno(errno);
        return {};
    }
    // Tests the open descriptor, not the path, so the answer is about the very object that was
    // opened even if the name has since changed. A folder can be opened for reading and is turned
    // away here.
    if (!S_ISREG(st.st_mode)) {
        error = kErrorAccessDenied;
        return {};
    }
    // Taken after any truncation, so CreateAlways reports a size of 0.
    if (opened != nullptr) *opened = VersionOf(st);
    // Reads of a regular file never block anyway; for a handle that writes, clearing the flag
    // keeps later writes plain.
    if (mode != OpenMode::Read) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return file;
}

namespace {
// Allocation and release must name the same alignment, so both take it from here.
constexpr std::align_val_t kIoBufferAlignment{4096};
}

void IoBufferFree::operator()(unsigned char* data) const {
    ::operator delete[](data, kIoBufferAlignment);
}

IoBuffer NewIoBuffer(std::size_t size) {
    return IoBuffer(static_cast<unsigned char*>(::operator new[](size, kIoBufferAlignment)));
}

// Makes one successful read, which may return fewer bytes than asked for. A caller that wants the
// whole file repeats until the count is 0; a signal that interrupts the read is handled here.
std::optional<std::size_t> ReadSome(const FileHandle& file, void* buffer, std::size_t size,
                                    int& error, const fs::path& pathForHook) {
    error = 0;
    if (int injected = InjectedFault(FsOp::Read, pathForHook)) {
        error = WindowsErrorFromErrno(injected);
        return std::nullopt;
    }
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        error = WindowsErrorFromErrno(errno);
        return std::nullopt;
    }
}

int WriteAll(const FileHandle& file, const void* data, std::size_t size,
             const fs::path& pathForHook) {
    if (int injected = InjectedFault(FsOp::Write, pathForHook))
        return WindowsErrorFromErrno(injected);
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    // The system may accept only part of a write. If 60 of 100 bytes go out, the next round sends
    // the 40 from p + 60. An error can therefore leave the first part in the file.
    while (done < size) {
        ssize_t n = ::write(file.get(), p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WindowsErrorFromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int GetFileSize(const FileHandle& file, std::uint64_t& size) {
    size = 0;
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return WindowsErrorFromErrno(errno);
    size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

int GetFileVersion(const FileHandle& file, FileVersion& version) {
    // A failed call leaves an all-zero version, and two of those compare equal, so check the
    // result before comparing versions.
    version = FileVersion{};
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return WindowsErrorFromErrno(errno);
    version = VersionOf(st);
    return 0;
}

int SyncFile(const FileHandle& file) {
    // A handle does not know its name, so the hook sees an empty path here.
    if (int injected = InjectedFault(FsOp::Sync, {})) return WindowsErrorFromErrno(injected);
    return ::fsync(file.get()) == 0 ? 0 : WindowsErrorFromErrno(errno);
}

// A failed open is not reported here; fd_ stays negative and Sync answers 3, whatever the cause
// was.
FileSystemSync::FileSystemSync(const fs::path& folder)
    : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      folder_(folder) {}

FileSystemSync::~FileSystemSync() {
    if (fd_ >= 0) ::close(fd_);
}

int FileSystemSync::Sync() {
    if (fd_ < 0) return kErrorPathNotFound;
    if (int injected = InjectedFault(FsOp::Sync, folder_)) return WindowsErrorFromErrno(injected);
    return ::syncfs(fd_) == 0 ? 0 : WindowsErrorFromErrno(errno);
}

// ---- folders and moves ----

int CreateDirectories(const fs::path& path) {
    if (int injected = InjectedFault(FsOp::CreateDirectory, path))
        return WindowsErrorFromErrno(injected);
    if (path.empty()) return kErrorPathNotFound;
    std::vector<fs::path> missing;
    fs::path cur = path;
    struct stat st;
    // Climbs until something exists, collecting missing folders deepest first. With only /a
    // present, /a/b/c collects /a/b/c and /a/b, and the reverse loop below creates /a/b before
    // /a/b/c.
    while (::lstat(cur.c_str(), &st) != 0) {
        if (errno != ENOENT) return WindowsErrorFromErrno(errno);
        missing.push_back(cur);
        fs::path parent = cur.parent_path();
        if (parent == cur || parent.empty()) break;
        cur = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another process may create the same folder in between; the
        // final lstat decides whether a folder is really there.
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return WindowsErrorFromErrno(errno);
    }
    if (::lstat(path.c_str(), &st) != 0) return WindowsErrorFromErrno(errno);
    // A symlink at this path counts as existing but not as a folder, even when it points to one,
    // because lstat does not follow it.
    return S_ISDIR(st.st_mode) ? 0 : kErrorAlreadyExists;
}

int RemoveFile(const fs::path& path) {
    if (int injected = InjectedFault(FsOp::Remove, path)) return WindowsErrorFromErrno(injected);
    return ::unlink(path.c_str()) == 0 ? 0 : WindowsErrorFromErrno(errno);
}

int RemoveDirectory(const fs::path& path) {
    if (int injected = InjectedFault(FsOp::Remove, path)) return WindowsErrorFromErrno(injected);
    if (::rmdir(path.c_str()) == 0) return 0;
    // Some file systems report a folder that is not empty as EEXIST, which would otherwise come
    // out as 183 and not 145.
    return WindowsErrorFromErrno(errno == EEXIST ? ENOTEMPTY : errno);
}

int MovePath(const fs::path& from, const fs::path& to, unsigned flags) {
    if (int injected = InjectedFault(FsOp::Move, from)) return WindowsErrorFromErrno(injected);
    const bool writeThrough = (flags & kMoveWriteThrough) != 0;
    if (writeThrough) {
        // The contents must be on disk before the new name is, or a crash could leave the
        // new name on an empty file.
        int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) ::fsync(fd);
            ::close(fd);
        }
    }
    int rc;
    if (flags & kMoveReplaceExisting) {
        rc = ::rename(from.c_str(), to.c_str());
    } else {
        // The kernel tests for the target and renames in one step, so a target that appears at the
        // last moment is refused and not overwritten.
        rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace flag: test first, then move.
            struct stat st;
            if (::lstat(to.c_str(), &st) == 0) {
                // The lstat succeeded and set no error, so errno is filled in by hand for the
                // shared translation below, giving 183.
                errno = EEXIST;
                rc = -1;
            } else {
                rc = ::rename(from.c_str(), to.c_str());
            }
        }
    }
    if (rc != 0) return WindowsErrorFromErrno(errno);
    if (writeThrough) {
        auto syncDir = [](const fs::path& dir) {
            int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        };
        syncDir(to.parent_path());
        // A move between folders changes two entry lists; within one folder a single flush covers
        // both names.
        if (from.parent_path() != to.parent_path()) syncDir(from.parent_path());
    }
    return 0;
}

int ListDirectory(const fs::path& dir, std::vector<std::string>& names) {
    names.clear();
    if (int injected = InjectedFault(FsOp::ListDirectory, dir))
        return WindowsErrorFromErrno(injected);
    // Opened by hand because opendir would follow a link in the last component.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return WindowsErrorFromErrno(errno);
    // On success the stream owns fd and closedir closes it; only the failure branch closes it
    // directly.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // Saved first, because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return WindowsErrorFromErrno(err);
    }
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error. Clearing errno beforehand tells
        // them apart, and a value still 0 translates to success.
        errno = 0;
        dirent* entry = ::readdir(d);
        if (!entry) {
            result = WindowsErrorFromErrno(errno);
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(d);
    return result;
}

int ClearReadOnly(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return WindowsErrorFromErrno(errno);
    if (S_ISLNK(st.st_mode)) return kErrorAccessDenied;
    // Returning early leaves the change time alone, so a file that is already writable keeps the
    // same FileVersion.
    if (st.st_mode & S_IWUSR) return 0;
    // The mask drops the file-type bits and keeps the permissions: mode 0100444 becomes 0444, then
    // 0644 with the owner's write bit.
    if (::fchmodat(AT_FDCWD, path.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) !=
        0) {
        return WindowsErrorFromErrno(errno);
    }
    return 0;
}

// ---- path facts ----

bool IsOnNetworkFileSystem(const fs::path& path) {
    fs::path existing = DeepestExisting(path);
    // A faked type settles the answer alone; the FUSE lookup below is not consulted.
    if (auto faked = InjectedFsType(existing)) return IsNetworkMagic(*faked);
    struct statfs sfs;
    // A path whose file system cannot be queried counts as local.
    if (::statfs(existing.c_str(), &sfs) != 0) return false;
    long type = static_cast<long>(sfs.f_type);
    if (IsNetworkMagic(type)) return true;
    if (type == kFuseMagic) {
        // mountinfo lists resolved mount points, so links must be resolved before the prefixes are
        // compared.
        char* real = ::realpath(existing.c_str(), nullptr);
        if (!real) return false;
        fs::path resolved = real;
        ::free(real);
        return IsNetworkFuseType(MountTypeOf(resolved));
    }
    return false;
}

fs::path ResolveExistingPrefix(const fs::path& path) {
    fs::path existing = DeepestExisting(path);
    char* real = ::realpath(existing.c_str(), nullptr);
    // Happens for a dangling link, which lstat finds but realpath cannot resolve; the path then
    // comes back as given.
    if (!real) return path;
    fs::path out = real;
    ::free(real);
    // Append the missing rest, element by element, exactly as given.
    auto rel = path.lexically_relative(existing);
    for (const auto& element : rel) {
        // When the whole path exists, the relative rest is ".", which would otherwise be appended.
        // If /lnk points to /data and new is missing, /lnk/new/x becomes /data/new/x.
        if (element.empty() || element == ".") continue;
        out /= element;
    }
    return out;
}

std::optional<std::uint64_t> FreeDiskSpace(const fs::path& path) {
    fs::path existing = DeepestExisting(path);
    struct statvfs v;
    if (::statvfs(existing.c_str(), &v) != 0) return std::nullopt;
    // f_bavail leaves out blocks reserved for root and is counted in f_frsize units: 1000 blocks
    // of 4096 bytes give 4096000. Widening both factors first avoids overflow where they are 32
    // bits wide.
    return static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
}

// ---- listed paths ----

fs::path ResolveListedPath(const fs::path& folder, std::string_view listed) {
    // With data on disk under folder but no Maps in it, "Data\Maps\a.txt" becomes
    // folder/data/Maps/a.txt: the first part takes the disk's case, and the rest stays as listed.
    fs::path cur = folder;
    bool curIsDir = true;  // only an existing real folder is searched for other letter cases
    size_t start = 0;
    while (start < listed.size()) {
        size_t end = listed.find('\\', start);
        if (end == std::string_view::npos) end = listed.size();
        std::string component(listed.substr(start, end - start));
        start = end + 1;
        // Leading, doubled and trailing separators add nothing to the path.
        if (component.empty()) continue;
        if (!curIsDir) {
            cur /= component;
            continue;
        }
        fs::path exact = cur / component;
        struct stat st;
        if (::lstat(exact.c_str(), &st) == 0) {
            cur = exact;
            curIsDir = S_ISDIR(st.st_mode);
            continue;
        }
        std::string found;
        // Only a missing name is worth a search; after any other error the listed spelling is
        // kept.
        if (errno == ENOENT) found = FindIgnoringCase(cur, component);
        if (found.empty()) {
            cur = exact;
            curIsDir = false;
        } else {
            cur /= found;
            curIsDir = ::lstat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
    }
    return cur;
}

fs::path ListedPathResolver::ResolveFolder(std::string_view listed) {
    const size_t cut = listed.find_last_of('\\');
    const std::string_view name = cut == std::string_view::npos ? listed : listed.substr(cut + 1);
    // An empty text or one ending in a separator has no last name to append, so the full lookup
    // handles it.
    if (name.empty()) return Resolve(listed);
    if (cut == std::string_view::npos) return folder_ / name;
    const std::string_view folderText = listed.substr(0, cut);
    // The flag is needed because a listed path such as "\a.txt" has an empty folder text, which
    // equals the initial lastFolderText_ before anything has been resolved.
    if (!cached_ || folderText != lastFolderText_) {
        lastFolder_ = ResolveListedPath(folder_, folderText);
        lastFolderText_.assign(folderText);
        cached_ = true;
    }
    return lastFolder_ / name;
}

fs::path ListedPathResolver::Resolve(std::string_view listed) {
    const size_t cut = listed.find_last_of('\\');
    if (cut == std::string_view::npos) return ResolveListedPath(folder_, listed);
    const std::string_view folderText = listed.substr(0, cut);
    // Shares its cache with ResolveFolder, so a retry through Resolve after ResolveFolder found
    // nothing does not resolve the folder again. A folder remembered as missing stays right if it
    // is later created under its listed name.
    if (!cached_ || folderText != lastFolderText_) {
        lastFolder_ = ResolveListedPath(folder_, folderText);
        lastFolderText_.assign(folderText);
        cached_ = true;
    }
    // Empty components are skipped by the lookup, so splitting at the last separator gives
    // the same path as resolving the whole text.
    return ResolveListedPath(lastFolder_, listed.substr(cut + 1));
}

}  // namespace twplatform
