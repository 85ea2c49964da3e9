/*
 * Writes the bytes to a temporary file, syncs it and renames it over the target, so a reader of
 * the target sees either the old content or the complete new one. A failure after the open removes
 * the temporary file. Both paths must lie on one file system, because rename cannot cross to
 * another.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace twplatform {

bool ReplaceFileThrough(const std::filesystem::path& temp, const std::filesystem::path& target,
                        std::string_view bytes) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // The data has to be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(target.parent_path());
    return true;
}

}  // namespace twplatform
