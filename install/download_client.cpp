#include "install/download_client.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/http_transport.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace twlauncher {
namespace {

constexpr const char* kUserAgent = "TamblewickLodestar-Launcher/4";
constexpr std::size_t kMaxPathLength = 2047;
constexpr int kMaxRetries = 5;  // after the first try
constexpr std::chrono::milliseconds kFirstWait{500};
constexpr std::chrono::milliseconds kWaitSlice{100};

std::atomic<RetrySleepFunction> g_retrySleep{nullptr};

bool Raised(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

void SleepSlice(std::chrono::milliseconds slice) {
    if (RetrySleepFunction hook = g_retrySleep.load()) {
        hook(slice);
    } else {
        std::this_thread::sleep_for(slice);
    }
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSafeNameByte(char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '/' || c == '-';
}

bool IsTransientStatus(long status) {
    switch (status) {
        case 408:
        case 425:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
        case 520:
        case 521:
        case 522:
        case 523:
        case 524:
            return true;
        default:
            return false;
    }
}

bool IsTransientWinHttpError(std::uint32_t n) {
    return n == twplatform::kWinHttpTimeout || n == twplatform::kWinHttpNameNotResolved ||
           n == twplatform::kWinHttpCannotConnect || n == twplatform::kWinHttpConnectionError ||
           n == twplatform::kWinHttpResendRequest || n == twplatform::kWinHttpInvalidServerResponse;
}

}  // namespace

void ThrowWinHttpError(std::string_view message, std::uint32_t winHttpError) {
    std::string text(message);
    text += " (WinHTTP error " + std::to_string(winHttpError) + ").";
    if (IsTransientWinHttpError(winHttpError)) throw TransientError(text);
    ThrowRuntimeError(text);
}

UpdateSession::UpdateSession() = default;

UpdateSession::UpdateSession(std::string_view baseAddress, const UpdateSessionOptions& options) {
    OpenUpdateSession(*this, baseAddress, options);
}

UpdateSession::~UpdateSession() { CloseUpdateSession(*this); }

void CloseUpdateSession(UpdateSession& session) {
    session.transport.reset();
    session.origin.clear();
    session.basePath.clear();
    session.https = true;
}

void OpenUpdateSession(UpdateSession& session, std::string_view baseAddress,
                       const UpdateSessionOptions& options) {
    CloseUpdateSession(session);
    if (baseAddress.empty() || baseAddress.back() != '/' ||
        baseAddress.find_first_of("?#") != std::string_view::npos) {
        ThrowRuntimeError("The update address must be a folder URL ending with '/'.");
    }
    // Split as written: the host that is checked is exactly the host that is asked for.
    twplatform::HttpAddressParts cracked;
    if (!twplatform::SplitHttpAddress(baseAddress, cracked) ||
        cracked.path.size() > kMaxPathLength) {
        ThrowRuntimeError("The update address is invalid.");
    }
    const bool https = cracked.scheme == "https";
    if (!https &&
        !(cracked.scheme == "http" && twplatform::IsLoopbackHostAsWritten(cracked.host))) {
        ThrowRuntimeError("Updates are only downloaded over HTTPS.");
    }

    auto transport = std::make_unique<twplatform::HttpTransport>();
    std::string failedStep;
    const std::uint32_t error =
        transport->Open({.userAgent = kUserAgent, .extraCaFile = options.extraCaFile}, &failedStep);
    if (error != 0) {
        if (failedStep == "tls") ThrowWinHttpError("TLS 1.2 is unavailable", error);
        if (failedStep == "timeouts") ThrowWinHttpError("Cannot set download timeouts", error);
        ThrowWinHttpError("Cannot start the update download", error);
    }
    session.transport = std::move(transport);
    session.origin = cracked.Origin();
    session.basePath = cracked.path;
    session.https = https;
}

namespace {

using Clock = std::chrono::steady_clock;

// A metadata document must arrive whole within a time that fits its size ceiling: a server
// that trickles stays above the idle rule and would otherwise hold the run for as long as the
// ceiling allows (months, for a manifest at 2 bytes a second). One minute, plus the ceiling
// at 32 KiB a second: 60 s for a signature, 62 s for the channel and the content index,
// about 18 minutes for a manifest or a content document of 32 MiB.
Clock::duration MetadataDeadline(std::uint64_t limit) {
    std::chrono::milliseconds deadline{60000 + limit / 32768 * 1000};
#ifdef TW_TEST_HOOKS
    // Tests shorten it so a trickling server can be shown to give up.
    if (const char* value = std::getenv("TW_TEST_METADATA_DEADLINE_MS")) {
        deadline = std::chrono::milliseconds(std::strtoll(value, nullptr, 10));
    }
#endif
    return deadline;
}

// HttpGet with a deadline for the whole exchange, and onLength (when given) told the body's
// length when the response gives one.
void HttpGetUntil(UpdateSession& session, std::string_view name, bool metadata,
                  const std::atomic<bool>* cancel, const BodySink& sink,
                  std::optional<Clock::time_point> deadline,
                  const std::function<void(std::uint64_t)>& onLength = {}) {
    for (char c : name) {
        if (!IsSafeNameByte(c)) ThrowRuntimeError("The update server listed an unsafe file name.");
    }
    if (!session.transport)
        ThrowWinHttpError("Cannot request an update file", twplatform::kWinHttpInternalError);

    twplatform::HttpRequest request;
    request.url = session.origin + session.basePath + std::string(name);
    if (metadata) {
        request.decompress = true;
        request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    }
    const std::string nameText(name);
    twplatform::HttpHandlers handlers;
    handlers.onStatus = [&](long status) {
        if (status != 200) {
            std::string text = "The update server returned HTTP " + std::to_string(status) +
                               " for " + nameText + ".";
            if (IsTransientStatus(status)) throw TransientError(text);
            ThrowRuntimeError(text);
        }
        if (Raised(cancel)) ThrowRuntimeError("Update cancelled.");
    };
    handlers.onLength = onLength;
    handlers.onBody = [&](const char* data, std::size_t size) {
        if (Raised(cancel)) ThrowRuntimeError("Update cancelled.");
        sink(data, size);
    };
    // A stalled body must not hold a raised cancel flag for the whole idle time-out.
    handlers.onPoll = [&] {
        if (Raised(cancel)) ThrowRuntimeError("Update cancelled.");
    };
    if (deadline) {
        handlers.onTick = [&] {
            if (Clock::now() >= *deadline) {
                ThrowRuntimeError("The update server took too long to send " + nameText +
                                  ". Try again later.");
            }
        };
    }

    const twplatform::HttpOutcome outcome = session.transport->Perform(request, handlers);
    if (outcome.setupFailed)
        ThrowWinHttpError("Cannot request an update file", outcome.winHttpError);
    if (outcome.winHttpError != 0) {
        if (outcome.inBody) {
            ThrowWinHttpError("The update download was interrupted", outcome.winHttpError);
        }
        ThrowWinHttpError("Could not reach the update server", outcome.winHttpError);
    }
    if (outcome.status == 0) {
        ThrowWinHttpError("The update server sent an invalid reply",
                          twplatform::kWinHttpInvalidServerResponse);
    }
}

}  // namespace

void HttpGet(UpdateSession& session, std::string_view name, bool metadata,
             const std::atomic<bool>* cancel, const BodySink& sink) {
    HttpGetUntil(session, name, metadata, cancel, sink, std::nullopt);
}

void RetryTransient(const std::atomic<bool>* cancel, const std::function<void()>& attempt) {
    for (int n = 0;; ++n) {
        try {
            attempt();
            return;
        } catch (const TransientError&) {
            if (n >= kMaxRetries || Raised(cancel)) throw;
        }
        const auto wait = kFirstWait * (1 << n);
        for (auto waited = std::chrono::milliseconds(0); waited < wait; waited += kWaitSlice) {
            if (Raised(cancel)) break;
            SleepSlice(kWaitSlice);
        }
        if (Raised(cancel)) ThrowRuntimeError("Update cancelled.");
    }
}

std::string DownloadToMemory(UpdateSession& session, std::string_view name, std::uint64_t limit,
                             const std::atomic<bool>* cancel) {
    // The body goes straight into one text reserved at the length the response gives (up to
    // the limit). Without one, or once a decoded body outgrows it, it is kept in the pieces it
    // arrives in and joined once at the end: a text grown piece by piece would be copied again
    // at every doubling, into memory touched for the first time each time (a manifest of a
    // large build is a few MiB).
    std::string body;
    std::vector<std::string> pieces;  // used once the body does not fit its reservation
    std::uint64_t received = 0;
    // One deadline for every try: retries must not multiply it.
    const Clock::time_point deadline = Clock::now() + MetadataDeadline(limit);
    RetryTransient(cancel, [&] {
        body.clear();
        pieces.clear();
        received = 0;
        HttpGetUntil(
            session, name, true, cancel,
            [&](const char* data, std::size_t size) {
                if (limit - received < size) {
                    ThrowRuntimeError(
                        "An update file is larger than expected: " + std::string(name) + ".");
                }
                if (pieces.empty() && body.capacity() - body.size() >= size) {
                    body.append(data, size);
                } else {
                    if (pieces.empty() && !body.empty()) pieces.push_back(std::move(body));
                    pieces.emplace_back(data, size);
                }
                received += size;
            },
            deadline,
            [&](std::uint64_t length) {
                body.reserve(static_cast<std::size_t>(std::min(length, limit)));
            });
    });
    if (pieces.empty()) return body;
    if (pieces.size() == 1) return std::move(pieces.front());
    std::string joined;
    joined.reserve(received);
    for (const std::string& piece : pieces) joined.append(piece);
    return joined;
}

void DownloadToFile(UpdateSession& session, std::string_view name,
                    const std::filesystem::path& target, std::uint64_t expectedSize,
                    const std::atomic<bool>* cancel, const ByteProgress& progress,
                    DownloadFlush flush) {
    // Lives across tries, so bytes fetched again after a retry are not reported twice.
    std::uint64_t reported = 0;
    RetryTransient(cancel, [&] {
        twplatform::OutputFile file;
        if (!file.Create(target)) ThrowRuntimeError("Cannot write a downloaded update file.");
        std::uint64_t written = 0;
        HttpGet(session, name, false, cancel, [&](const char* data, std::size_t size) {
            if (expectedSize - written < size) {
                ThrowRuntimeError("An update file is larger than its manifest entry.");
            }
            if (!file.WriteAll(data, size)) {
                ThrowRuntimeError("Cannot write a downloaded update file. Check free disk space.");
            }
            written += size;
            if (written > reported) {
                if (progress) progress(written - reported);
                reported = written;
            }
        });
        if (written != expectedSize) {
            ThrowRuntimeError("An update file is shorter than its manifest entry.");
        }
        if (flush == DownloadFlush::File && !file.Flush())
            ThrowRuntimeError("Cannot write a downloaded update file.");
        file.Close();
    });
}

void SetRetrySleepForTesting(RetrySleepFunction sleep) { g_retrySleep.store(sleep); }

}  // namespace twlauncher
