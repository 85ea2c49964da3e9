/*
 * Lists one folder through a single descriptor, handing each entry to the callback as it is read,
 * and converts Unix times to 100 ns counts from 1601. Errors are reported as Windows numbers,
 * separately for a listing that never began and one that broke off after entries may already have
 * been delivered.
 */
#include "platform/dir_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"

namespace twplatform {

std::uint64_t FileTimeFromTimespec(std::int64_t seconds, long nanoseconds) {
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr std::int64_t kEpochDelta = 11644473600LL;
    // Second 0 with 250 ns becomes 11644473600 * 10000000 + 2; the remaining 50 ns are dropped.
    // Times before 1601 give 0.
    std::int64_t s = seconds + kEpochDelta;
    if (s < 0) return 0;
    return static_cast<std::uint64_t>(s) * 10000000ULL +
           static_cast<std::uint64_t>(nanoseconds / 100);
}

DirListing ListDirectory(const std::filesystem::path& folder,
                         const std::function<void(const DirEntryFacts&)>& onEntry,
                         DirFacts wanted) {
    DirListing result;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result.startError = WindowsErrorFromErrno(errno);
        return result;
    }
    // On success the stream owns fd, and closedir closes it; only the failure path closes it by
    // hand.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        result.startError = WindowsErrorFromErrno(errno);
        ::close(fd);
        return result;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, so errno must be cleared first to
        // tell them apart.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) result.stopError = WindowsErrorFromErrno(errno);
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (wanted == DirFacts::KindOnly && entry->d_type != DT_UNKNOWN) {
            DirEntryFacts facts;
            facts.name = std::move(name);
            facts.directory = entry->d_type == DT_DIR;
            facts.link = !facts.directory && entry->d_type != DT_REG;
            facts.factsKnown = false;
            onEntry(facts);
            continue;
        }
        struct stat st {};
        // Looking the name up relative to fd keeps the read in the opened folder even if its path
        // is renamed meanwhile.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            result.stopError = WindowsErrorFromErrno(errno);
            break;
        }
        DirEntryFacts facts;
        facts.name = std::move(name);
        facts.directory = S_ISDIR(st.st_mode);
        facts.link = !facts.directory && !S_ISREG(st.st_mode);
        facts.size = static_cast<std::uint64_t>(st.st_size);
        facts.lastWrite = FileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        onEntry(facts);
    }
    ::closedir(dir);
    return result;
}

}  // namespace twplatform
