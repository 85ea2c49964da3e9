/*
 * Wraps one write-only descriptor, with fd_ at -1 while nothing is open; callers go through
 * Create, WriteAll, Flush and Close in that order.
 */
#include "platform/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace twplatform {

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::filesystem::path& file) {
    // Lets one object be reused for another file without leaking the earlier descriptor.
    Close();
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool OutputFile::WriteAll(const char* data, std::size_t size) {
    if (fd_ < 0) return false;
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Chunks already written stay in the file after a failure.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void OutputFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace twplatform
