// The launcher's download client: fetches names below one update base folder over HTTPS
// (plain HTTP only to the loopback host), into memory with a ceiling or into a file of an
// exact size, retrying faults that are worth retrying.
//
// Index
//   TransientError        a download fault worth retrying (what() is the whole sentence)
//   ThrowRuntimeError     the one thrower of installation sentences (install_error.h)
//   ThrowWinHttpError     message + " (WinHTTP error N)." as transient or plain error
//   UpdateSessionOptions  test-only knobs of a session (an extra trusted CA)
//   UpdateSession         one session bound to one base folder address
//   OpenUpdateSession     checks and opens a base address
//   CloseUpdateSession    closes a session (also its destructor)
//   HttpGet               one GET of one name, no retry
//   RetryTransient        the retry policy (6 tries, waits 0.5, 1, 2, 4, 8 s)
//   DownloadToMemory      metadata fetch with a size ceiling, retried
//   DownloadToFile        file fetch of an exact size, retried, with byte progress
//   SetRetrySleepForTesting  replaces the 100 ms wait slice of RetryTransient
//
// Every function throws std::runtime_error (or TransientError) whose text is the sentence
// shown to the player. A session is used by one thread at a time; each worker opens its own.
// The cancel flag may be null (never cancelled); it is only ever read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "install/install_error.h"

namespace twplatform {
class HttpTransport;
}

namespace twlauncher {

// A download fault worth retrying: the time-out, name-resolution, connection and
// invalid-response errors, and the HTTP statuses 408, 425, 429, 500, 502-504, 520-524.
struct TransientError : std::runtime_error {
    using std::runtime_error::runtime_error;
};


// Throws message + " (WinHTTP error " + number + ")." as TransientError for the numbers
// 12002, 12007, 12029, 12030, 12032 and 12152, else as std::runtime_error.
[[noreturn]] void ThrowWinHttpError(std::string_view message, std::uint32_t winHttpError);

// Receives a response body in order: one call per non-empty read, at most 65,536 bytes.
using BodySink = std::function<void(const char* data, std::size_t size)>;

// Receives the number of new bytes of a file download beyond those already reported.
using ByteProgress = std::function<void(std::uint64_t bytes)>;

// Knobs for tests. A release caller passes nothing.
struct UpdateSessionOptions {
    // A PEM file of certificates trusted in addition to the system store (tests use their
    // own CA for HTTPS). Verification of peer and host name stays on in every case.
    std::filesystem::path extraCaFile;
};

// The connection state for one base folder address. Owned by the caller (on its stack);
// one thread at a time; any number of consecutive requests.
class UpdateSession {
  public:
    UpdateSession();
    // Opens at once (see OpenUpdateSession).
    explicit UpdateSession(std::string_view baseAddress, const UpdateSessionOptions& options = {});
    ~UpdateSession();
    UpdateSession(const UpdateSession&) = delete;
    UpdateSession& operator=(const UpdateSession&) = delete;

    bool IsOpen() const { return transport != nullptr; }

    std::unique_ptr<twplatform::HttpTransport> transport;  // null when closed
    std::string origin;    // scheme, host and port as written, e.g. "https://host:8443"
    std::string basePath;  // URL path of the base address exactly as written; ends with "/"
    bool https = true;     // false only for plain HTTP to the loopback host
};

// Resets the session, checks the address and opens it. Refuses with:
//   "The update address must be a folder URL ending with '/'."  (empty, "?" or "#", no "/")
//   "The update address is invalid."                              (cannot be split)
//   "Updates are only downloaded over HTTPS."   (anything but HTTPS, or plain HTTP to a host
//                                                other than "127.0.0.1" or "localhost")
// A failed opening leaves the session closed.
void OpenUpdateSession(UpdateSession& session, std::string_view baseAddress,
                       const UpdateSessionOptions& options = {});

// Closes the session; safe on one that never opened.
void CloseUpdateSession(UpdateSession& session);

// One GET of basePath + name, no retry. The name may hold only ASCII letters, digits, ".",
// "_", "/" and "-". metadata: accept gzip/deflate and ask for a fresh copy (no-cache);
// otherwise the body arrives as stored. Any status but 200 fails; redirects are not followed.
void HttpGet(UpdateSession& session, std::string_view name, bool metadata,
             const std::atomic<bool>* cancel, const BodySink& sink);

// Runs attempt; on a TransientError waits 500 * 2^n ms (n = 0..4) in 100 ms slices, polling
// cancel before each slice, and tries again; at most 6 tries. Other errors pass at once.
void RetryTransient(const std::atomic<bool>* cancel, const std::function<void()>& attempt);

// Fetches a metadata document of at most limit bytes (after decoding), retried. The whole
// fetch, every try included, must end within a minute plus the limit at 32 KiB a second, else
// throws "The update server took too long to send " + name + ". Try again later.".
std::string DownloadToMemory(UpdateSession& session, std::string_view name, std::uint64_t limit,
                             const std::atomic<bool>* cancel);

// Whether a finished download is flushed to disk by itself, or left to a caller that flushes
// many files together (SyncFileSystem) before anything depends on them being on disk.
enum class DownloadFlush { File, Caller };

// Fetches a stored file of exactly expectedSize bytes into target (created anew, flushed as
// asked), retried. progress (may be empty) sees each byte once across all tries. A failed
// fetch leaves the partial file for the caller to remove or overwrite.
void DownloadToFile(UpdateSession& session, std::string_view name,
                    const std::filesystem::path& target, std::uint64_t expectedSize,
                    const std::atomic<bool>* cancel, const ByteProgress& progress,
                    DownloadFlush flush = DownloadFlush::File);

// Tests only: replaces the sleep of one retry wait slice (100 ms), process-wide, so a test
// can check the waits without spending 15.5 s. nullptr restores the real sleep.
using RetrySleepFunction = void (*)(std::chrono::milliseconds slice);
void SetRetrySleepForTesting(RetrySleepFunction sleep);

}  // namespace twlauncher
