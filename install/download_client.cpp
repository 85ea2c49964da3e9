#include "install/download_client.h"

#include <thread>

#include "platform/http_transport.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace twlauncher {
namespace {

constexpr const char* kUserAgent = "TamblewickLodestar-Launcher/4";
constexpr std::size_t kMaxHostLength = 255;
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

// The base address as written, split into its parts. Nothing is decoded or normalised, so
// the host that is checked is exactly the host that is asked for.
struct CrackedAddress {
    std::string scheme;  // lower case
    std::string host;    // as written; an IPv6 literal keeps its brackets
    std::string port;    // digits as written, empty when none
    std::string path;    // from the first "/" after the host
};

bool CrackAddress(std::string_view address, CrackedAddress& out) {
    const std::size_t sep = address.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    std::string_view scheme = address.substr(0, sep);
    if (!IsAsciiAlpha(scheme[0])) return false;
    for (char c : scheme) {
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    std::string_view rest = address.substr(sep + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);

    // User information is never sent; only the host and port after it count.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);

    std::string_view host;
    std::string_view port;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        host = authority.substr(0, close + 1);
        for (char c : host.substr(1, host.size() - 2)) {
            const bool hex = IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') return false;
        }
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        for (char c : host) {
            if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '-' && c != '.' && c != '_') {
                return false;
            }
        }
    }
    if (host.empty() || host.size() > kMaxHostLength) return false;
    if (hasPort) {
        if (port.empty() || port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (!IsAsciiDigit(c)) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
    }
    if (path.size() > kMaxPathLength) return false;

    out.scheme = twplatform::AsciiLower(scheme);
    out.host = std::string(host);
    out.port = std::string(port);
    out.path = std::string(path);
    return true;
}

// Plain HTTP is allowed only to these two spellings of the loopback host. Other spellings
// that resolve to it ("127.1", "0x7f.1", "[::1]") are refused on purpose.
bool IsLoopbackHost(std::string_view host) {
    return host == "127.0.0.1" || twplatform::AsciiEqualsIgnoreCase(host, "localhost");
}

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

void ThrowRuntimeError(const std::string& text) { throw std::runtime_error(text); }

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
    CrackedAddress cracked;
    if (!CrackAddress(baseAddress, cracked)) ThrowRuntimeError("The update address is invalid.");
    const bool https = cracked.scheme == "https";
    if (!https && !(cracked.scheme == "http" && IsLoopbackHost(cracked.host))) {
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
    session.origin = cracked.scheme + "://" + cracked.host;
    if (!cracked.port.empty()) session.origin += ":" + cracked.port;
    session.basePath = cracked.path;
    session.https = https;
}

void HttpGet(UpdateSession& session, std::string_view name, bool metadata,
             const std::atomic<bool>* cancel, const BodySink& sink) {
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
    handlers.onBody = [&](const char* data, std::size_t size) {
        if (Raised(cancel)) ThrowRuntimeError("Update cancelled.");
        sink(data, size);
    };
    // A stalled body must not hold a raised cancel flag for the whole idle time-out.
    handlers.onPoll = [&] {
        if (Raised(cancel)) ThrowRuntimeError("Update cancelled.");
    };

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
    std::string body;
    RetryTransient(cancel, [&] {
        body.clear();
        HttpGet(session, name, true, cancel, [&](const char* data, std::size_t size) {
            if (limit - body.size() < size) {
                ThrowRuntimeError("An update file is larger than expected: " + std::string(name) +
                                  ".");
            }
            body.append(data, size);
        });
    });
    return body;
}

void DownloadToFile(UpdateSession& session, std::string_view name,
                    const std::filesystem::path& target, std::uint64_t expectedSize,
                    const std::atomic<bool>* cancel, const ByteProgress& progress) {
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
        if (!file.Flush()) ThrowRuntimeError("Cannot write a downloaded update file.");
        file.Close();
    });
}

void SetRetrySleepForTesting(RetrySleepFunction sleep) { g_retrySleep.store(sleep); }

}  // namespace twlauncher
