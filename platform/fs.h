// The file-system layer under the install code: attributes and link tests, opens that never
// follow a link or block, Windows error numbers for the install texts, network-mount test,
// listed-path resolution on a case-sensitive file system, free space and durable moves.
//
//   Windows error numbers      kError... constants, WindowsErrorFromErrno
//   Fault injection (tests)    FsOp, SetFsFaultHook, ScopedFsFaultHook, SetStatfsHook
//   Attributes                 PathAttributes, ReadPathAttributes (one read), GetPathAttributes
//   Opening and reading        FileHandle, OpenFile, ReadSome, WriteAll, GetFileSize, SyncFile,
//                              GetFileVersion, FileSystemSync
//   Folders and moves          CreateDirectories, RemoveFile, RemoveDirectory, MovePath,
//                              ClearReadOnly, ListDirectory
//   Path facts                 IsOnNetworkFileSystem, ResolveExistingPrefix, FreeDiskSpace
//   Listed paths               ResolveListedPath ("\"-separated, case-insensitive lookup)
//
// Every call that can fail answers 0 or a Windows error number (never errno), so that the
// install texts show the same numbers the players and the support pages know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twplatform {

// ---- Windows error numbers ------------------------------------------------------------------

inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorNotSameDevice = 17;
inline constexpr int kErrorNotReady = 21;
inline constexpr int kErrorGenFailure = 31;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorLockViolation = 33;
inline constexpr int kErrorNotSupported = 50;
inline constexpr int kErrorInvalidParameter = 87;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorDirNotEmpty = 145;
inline constexpr int kErrorAlreadyExists = 183;
inline constexpr int kErrorFilenameTooLong = 206;
inline constexpr int kErrorFileTooLarge = 223;
inline constexpr int kErrorIoDevice = 1117;
inline constexpr int kErrorNoSystemResources = 1450;  // 1450 to 1453: resources and quotas
inline constexpr int kErrorCantResolveFilename = 1921;

// ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR 5, EXDEV 17, ENXIO/ENODEV 21,
// ETXTBSY/EBUSY 32, EAGAIN 33, EOPNOTSUPP 50, EINVAL 87, ENOSPC/EDQUOT 112, ENOTEMPTY 145,
// EEXIST 183, ENAMETOOLONG 206, EFBIG 223, EIO 1117, ENOMEM 1450, ELOOP 1921, 0 stays 0,
// anything else 31.
int WindowsErrorFromErrno(int err);

// ---- Fault injection ------------------------------------------------------------------------
// Tests run as root, where permission and in-use errors cannot be produced naturally; the hook
// lets a test make one operation fail on chosen paths with the errno it names.

enum class FsOp {
    Attributes,       // ReadPathAttributes (so GetPathAttributes and every link test)
    OpenRead,         // OpenFile with OpenMode::Read
    OpenWrite,        // OpenFile with any writing mode
    Read,             // ReadSome
    Write,            // WriteAll
    Move,             // MovePath
    Remove,           // RemoveFile, RemoveDirectory
    Sync,             // SyncFile, FileSystemSync::Sync
    CreateDirectory,  // CreateDirectories
    ListDirectory,    // ListDirectory
};

// Answers the errno to fail with, or 0 to let the operation run. Called from any thread.
using FsFaultHook = std::function<int(FsOp op, const std::filesystem::path& path)>;

// Installs the hook for the whole process (an empty one removes it).
void SetFsFaultHook(FsFaultHook hook);

// Installs a hook for its own lifetime.
class ScopedFsFaultHook {
  public:
    explicit ScopedFsFaultHook(FsFaultHook hook) { SetFsFaultHook(std::move(hook)); }
    ~ScopedFsFaultHook() { SetFsFaultHook({}); }
    ScopedFsFaultHook(const ScopedFsFaultHook&) = delete;
    ScopedFsFaultHook& operator=(const ScopedFsFaultHook&) = delete;
};

// Answers a statfs f_type to report for the path, or nullopt for the real one. Lets a test
// fake a network mount. An empty hook removes it.
using StatfsHook = std::function<std::optional<long>(const std::filesystem::path& path)>;
void SetStatfsHook(StatfsHook hook);

// ---- Attributes -----------------------------------------------------------------------------

struct PathAttributes {
    bool directory = false;       // a real directory (never through a link)
    bool link = false;            // a symlink, FIFO, socket or device: the install code's "link"
    bool readOnly = false;        // the owner has no write permission
    std::uint32_t mode = 0;       // st_mode
    std::uint64_t size = 0;       // bytes
    std::uint64_t lastWrite = 0;  // last modification in 100 ns units since 1601-01-01 UTC
};

// One lstat of the path. 0 with out filled, or the Windows error number.
int ReadPathAttributes(const std::filesystem::path& path, PathAttributes& out);

// ReadPathAttributes, tried again after 50, 100, 150, 200 and 250 ms while the error is one of
// the out-of-resources errors 1450 to 1453 (at most six tries); answers the last error seen.
int GetPathAttributes(const std::filesystem::path& path, PathAttributes& out);

// ---- Opening and reading --------------------------------------------------------------------

// An owned file descriptor, closed when the object dies.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Closes now; 0 or the Windows error number of the close.
    int Close();

  private:
    int fd_ = -1;
};

enum class OpenMode {
    Read,           // existing regular file, read only
    WriteExisting,  // existing regular file, write only, contents kept
    CreateNew,      // new file (fails when the name exists), write only
    CreateAlways,   // new or truncated file, write only
};

// What tells one version of an open file from another: the file itself (device and inode),
// its size, its last write and its last change (any write, rename, link or attribute change
// moves the change time, and no program can set it back).
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t writeNs = 0;
    std::int64_t changeNs = 0;
    bool operator==(const FileVersion&) const = default;
};

// Opens without following a final symlink and without blocking (a FIFO or device planted in
// the install folder can never hang the caller). Anything but a regular file is refused with
// access denied (5). Created files get mode 0644. error receives 0 or the Windows error;
// opened (when given) receives the version of the file as opened.
FileHandle OpenFile(const std::filesystem::path& path, OpenMode mode, int& error,
                    FileVersion* opened = nullptr);

// A buffer for file reads and writes, aligned to a memory page. The kernel copies between the
// page cache and an aligned buffer much faster: a buffer 16 bytes past a page start, which is
// what a plain allocation of a few hundred KiB gets, read cached files at about two thirds of
// the speed. Its bytes are not cleared.
struct IoBufferFree {
    void operator()(unsigned char* data) const;
};
using IoBuffer = std::unique_ptr<unsigned char[], IoBufferFree>;
IoBuffer NewIoBuffer(std::size_t size);  // throws std::bad_alloc

// Reads up to size bytes; the count read (0 at the end of the file), or nullopt with error set.
std::optional<std::size_t> ReadSome(const FileHandle& file, void* buffer, std::size_t size,
                                    int& error, const std::filesystem::path& pathForHook = {});

// Writes every byte; 0 or the Windows error number.
int WriteAll(const FileHandle& file, const void* data, std::size_t size,
             const std::filesystem::path& pathForHook = {});

// The open file's size in bytes; 0 or the Windows error number.
int GetFileSize(const FileHandle& file, std::uint64_t& size);

// Flushes the file's contents to disk; 0 or the Windows error number.
int SyncFile(const FileHandle& file);

// The open file's version; 0 or the Windows error number.
int GetFileVersion(const FileHandle& file, FileVersion& version);

// A version's last write in the form of PathAttributes::lastWrite.
std::uint64_t LastWriteOf(const FileVersion& version);

// Flushes every written file and folder entry of the file system that holds a folder, in one
// step (the "sync" of that file system alone). Made before the files are written: a write to
// that file system that failed in the background at any time since then is reported too.
class FileSystemSync {
  public:
    explicit FileSystemSync(const std::filesystem::path& folder);
    ~FileSystemSync();
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;
    // 0, or the Windows error number when the folder could not be opened or a write failed.
    int Sync();

  private:
    int fd_ = -1;
    std::filesystem::path folder_;  // for the fault hook
};

// ---- Folders and moves ----------------------------------------------------------------------

// Creates the folder and its missing parents (mode 0755); 0 when it exists as a folder
// afterwards, else the Windows error number.
int CreateDirectories(const std::filesystem::path& path);

// Removes a file or a link (never what it points to); 0 or the Windows error number.
int RemoveFile(const std::filesystem::path& path);

// Removes an empty folder; 0 or the Windows error number (145 when it is not empty).
int RemoveDirectory(const std::filesystem::path& path);

enum MoveFlags : unsigned {
    kMoveReplaceExisting = 1,  // an existing target file is replaced; without it the move
                               // refuses an existing target (183) atomically
    kMoveWriteThrough = 2,     // the moved file and both folders are flushed to disk first/after
};

// Moves a file or folder within one file system; 0 or the Windows error number.
int MovePath(const std::filesystem::path& from, const std::filesystem::path& to, unsigned flags);

// The names in a folder (not "." and ".."), in the order the system lists them. Opens the
// folder without following a link. 0 or the Windows error number; on an error while listing,
// names holds what was read before it.
int ListDirectory(const std::filesystem::path& dir, std::vector<std::string>& names);

// Gives the owner write permission (clears the read-only state) without following a link;
// 0 or the Windows error number.
int ClearReadOnly(const std::filesystem::path& path);

// ---- Path facts -----------------------------------------------------------------------------

// True when the deepest existing part of the path lies on a network file system (NFS,
// SMB/CIFS, AFS, Ceph, 9P, Coda, NCP, or a FUSE mount of a network file system).
bool IsOnNetworkFileSystem(const std::filesystem::path& path);

// The path with its longest existing leading part resolved by realpath and the missing rest
// appended unchanged. An absolute, lexically normal path is expected.
std::filesystem::path ResolveExistingPrefix(const std::filesystem::path& path);

// Bytes available to this user on the file system of the deepest existing part of the path.
std::optional<std::uint64_t> FreeDiskSpace(const std::filesystem::path& path);

// ---- Listed paths ---------------------------------------------------------------------------

// Joins a "\"-separated listed path below folder. Each component that already exists is used
// with its letter case on disk (an exact match first, else the first name in byte order that
// equals it ignoring A-Z case); a missing component and everything below it keep the listed
// case, so folders created later carry the listed names. Nothing is created here.
std::filesystem::path ResolveListedPath(const std::filesystem::path& folder,
                                        std::string_view listed);

// ResolveListedPath for many listed paths below one folder, as a list in path order gives
// them: the folder part of a listed path (everything before its last "\") is resolved once
// and reused while the following paths name the same folder text, so each further file costs
// one lookup instead of one per element. The answers are those of ResolveListedPath as long
// as nobody else renames folders meanwhile. One object per thread.
class ListedPathResolver {
  public:
    explicit ListedPathResolver(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path Resolve(std::string_view listed);

    // The resolved folder part joined with the last component exactly as listed, without a
    // lookup of that component: the answer of Resolve whenever an entry of exactly that name
    // exists. A caller that reads the file's attributes anyway tries this path first and
    // calls Resolve only when it finds nothing there.
    std::filesystem::path ResolveFolder(std::string_view listed);

  private:
    std::filesystem::path folder_;
    bool cached_ = false;
    std::string lastFolderText_;
    std::filesystem::path lastFolder_;
};

}  // namespace twplatform
