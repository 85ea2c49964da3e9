/*
 * Reads whole files, tails and ranges, and writes files either in place or by replacement. Both
 * replacing writers share one path: fill a temporary file, flush it, rename it over the target,
 * then flush the folder; they differ in how the temporary name is chosen and opened. The bounded
 * readers share one range reader that accepts regular files only.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>

#include "platform/replace_file.h"

namespace twplatform {
namespace fs = std::filesystem;
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the buffer, so the loop goes on from done; an interrupted
        // call is repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes bytes to temp (opened with openFlags added to create-for-writing), flushes it to disk
// and only when every byte made it renames it over target and flushes the folder; a temp that
// failed part-way is removed, so target is always the old file or the whole new one.
bool ReplaceThrough(const fs::path& temp, int openFlags, const fs::path& target,
                    std::string_view bytes) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | openFlags, 0644);
    if (fd < 0) return false;
    // The flush has to precede the rename, or a crash could leave the new name pointing at data
    // that never reached the disk.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(target.parent_path());
    return true;
}

std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    // The process id separates processes, the counter separates calls within one, and the random
    // number guards against names left by an earlier process with the same id.
    std::random_device rd;
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rd());
}

}  // namespace

std::optional<std::string> ReadFileToString(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

namespace {

// Reads [offset, offset + count) of the regular file open at fd; the part past its end is
// simply not there.
std::optional<std::string> ReadRange(int fd, std::uint64_t offset, std::uint64_t count,
                                     std::uint64_t* sizeOut) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (sizeOut) *sizeOut = size;
    // With size 100, offset 90 and count 50 this gives start 90 and length 10; offset 120 gives
    // start 100 and length 0. Comparing count with size - start avoids the overflow that offset +
    // count could cause.
    const std::uint64_t start = offset < size ? offset : size;
    const std::uint64_t length = count < size - start ? count : size - start;
    std::string out(length, '\0');
    std::uint64_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                            static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR) continue;
        // The file may have shrunk since fstat, so a zero read ends the loop and the buffer is cut
        // to what arrived.
        if (n <= 0) break;
        done += static_cast<std::uint64_t>(n);
    }
    out.resize(done);
    return out;
}

std::string Tail(const fs::path& file, std::uint64_t count, int extraFlags) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the regular-file check
    // could refuse it.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
    if (fd < 0) return {};
    struct stat st{};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        // For size 100 and count 30 the range starts at 70; a count of 100 or more starts at 0.
        out = ReadRange(fd, count < size ? size - count : 0, count, nullptr);
    }
    ::close(fd);
    // A file that cannot be opened or is not regular gives the same empty string as an empty file.
    return out ? *out : std::string();
}

}  // namespace

std::string ReadFileTail(const fs::path& file, std::uint64_t count) { return Tail(file, count, 0); }

std::string ReadFileTailNoFollow(const fs::path& file, std::uint64_t count) {
    return Tail(file, count, O_NOFOLLOW);
}

std::optional<std::string> ReadFileRangeNoFollow(const fs::path& file, std::uint64_t offset,
                                                 std::uint64_t count, std::uint64_t* size) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    auto out = ReadRange(fd, offset, count, size);
    ::close(fd);
    return out;
}

std::optional<std::uint64_t> RegularFileSizeNoFollow(const fs::path& file) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::int64_t> LastWriteTimeNoFollow(const fs::path& file) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Nanoseconds since 1970, a different scale from the 1601-based FileTimeFromTimespec.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Truncates the target itself and does not flush it, so a failure part-way leaves a partial file;
// the replacing writers keep the old content instead.
bool WriteFileWhole(const fs::path& file, std::string_view bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool SyncDirectory(const fs::path& dir) {
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const fs::path& file, std::string_view bytes) {
    fs::path tmp = file;
    tmp += ".tmp-" + UniqueSuffix();
    // O_EXCL makes the open fail if the name already exists, even as a link.
    return ReplaceThrough(tmp, O_EXCL, file, bytes);
}

// temp and target must be on the same file system, since rename cannot cross one.
bool ReplaceFileThrough(const fs::path& temp, const fs::path& target, std::string_view bytes) {
    // The name is the caller's and may be left over from an earlier run: reuse it, but never
    // write through a link planted there.
    return ReplaceThrough(temp, O_TRUNC | O_NOFOLLOW, target, bytes);
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Expects bare newlines: "a\nb" grows from 3 to 4 bytes, but an existing "\r\n" would
        // become "\r\r\n".
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace twplatform
