/*
 * Runs HTTP requests on a reusable libcurl easy handle and reports their results as WinHTTP error
 * numbers. Open creates the handle and sets the options that stay the same; Perform adds one
 * request's options, runs it and clears the pointers to its own data again. While libcurl works,
 * its three C callbacks share one Exchange, through which they reach the caller's handlers and
 * hold back an exception until Perform can rethrow it. Perform needs a successful Open first,
 * otherwise it reports a set-up failure. The address functions need no handle and work on plain
 * text.
 */
#include "platform/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/text.h"

namespace twplatform {
namespace {

// The brackets of an IPv6 literal count towards this length.
constexpr std::size_t kMaxHostLength = 255;

// One row of the table below. The first row with the code wins, so each code should appear once.
struct CurlErrorMapping {
    CURLcode code;
    std::uint32_t winHttpError;
};

// The one table behind every WinHTTP number the launcher shows. Faults worth retrying land
// on the numbers the retry policy knows (time-out, name, connect, connection, resend,
// invalid reply); set-up and local failures land on numbers it does not retry.
constexpr CurlErrorMapping kCurlToWinHttp[] = {
    {CURLE_OPERATION_TIMEDOUT, kWinHttpTimeout},
    {CURLE_COULDNT_RESOLVE_HOST, kWinHttpNameNotResolved},
    {CURLE_COULDNT_RESOLVE_PROXY, kWinHttpNameNotResolved},
    {CURLE_COULDNT_CONNECT, kWinHttpCannotConnect},
    {CURLE_PROXY, kWinHttpCannotConnect},
    {CURLE_SEND_ERROR, kWinHttpConnectionError},
    {CURLE_RECV_ERROR, kWinHttpConnectionError},
    {CURLE_PARTIAL_FILE, kWinHttpConnectionError},  // connection closed inside the body
    {CURLE_HTTP2_STREAM, kWinHttpResendRequest},    // stream refused or reset by the server
    {CURLE_SEND_FAIL_REWIND, kWinHttpResendRequest},
    {CURLE_WEIRD_SERVER_REPLY, kWinHttpInvalidServerResponse},
    {CURLE_GOT_NOTHING, kWinHttpInvalidServerResponse},
    {CURLE_HTTP2, kWinHttpInvalidServerResponse},
    {CURLE_BAD_CONTENT_ENCODING, kWinHttpInvalidServerResponse},
    // Our addresses are always http or https, so this only means an HTTP/0.9 style reply.
    {CURLE_UNSUPPORTED_PROTOCOL, kWinHttpInvalidServerResponse},
    {CURLE_SSL_CONNECT_ERROR, kWinHttpSecureFailure},
    {CURLE_PEER_FAILED_VERIFICATION, kWinHttpSecureFailure},
    {CURLE_SSL_CERTPROBLEM, kWinHttpSecureFailure},
    {CURLE_SSL_CIPHER, kWinHttpSecureFailure},
    {CURLE_SSL_CACERT_BADFILE, kWinHttpSecureFailure},
    {CURLE_SSL_ISSUER_ERROR, kWinHttpSecureFailure},
    {CURLE_SSL_CRL_BADFILE, kWinHttpSecureFailure},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kWinHttpSecureFailure},
    {CURLE_SSL_INVALIDCERTSTATUS, kWinHttpSecureFailure},
    {CURLE_SSL_SHUTDOWN_FAILED, kWinHttpSecureFailure},
    {CURLE_SSL_ENGINE_INITFAILED, kWinHttpSecureFailure},
    {CURLE_USE_SSL_FAILED, kWinHttpSecureFailure},
    {CURLE_URL_MALFORMAT, kWinHttpInvalidUrl},
    {CURLE_TOO_MANY_REDIRECTS, kWinHttpRedirectFailed},
    {CURLE_UNKNOWN_OPTION, kWinHttpInvalidOption},
    {CURLE_NOT_BUILT_IN, kWinHttpInvalidOption},
    {CURLE_ABORTED_BY_CALLBACK, kWinHttpOperationCancelled},
    {CURLE_WRITE_ERROR, kWinHttpOperationCancelled},
    {CURLE_READ_ERROR, kWinHttpOperationCancelled},
    {CURLE_OUT_OF_MEMORY, kWinHttpOutOfMemory},
};

// libcurl's global set-up has to come before the first easy handle. call_once makes other threads
// wait here until the first caller has finished it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Per-request state the C callbacks see. Exceptions stop here and wait for Perform.
struct Exchange {
    // Lets the header callback ask the running transfer for its status and length.
    CURL* curl = nullptr;
    const HttpHandlers* handlers = nullptr;
    // The first exception a handler threw. Once it is set, each callback tells libcurl to stop
    // without calling a handler again.
    std::exception_ptr error;
    // Set at the end of the first header block that is not 1xx. It lets onPoll start and keeps
    // trailers from reporting a second status.
    bool statusKnown = false;
    long status = 0;
};

// libcurl calls this for each header line. Returning the full byte count continues the transfer;
// any other count aborts it. For a reply of "100 Continue" and then 200, the first blank line
// finds code 100 and is passed over, and the second one calls onStatus(200).
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (ex->error) return 0;
    // A blank line ends one header block; 1xx blocks are followed by the real one, and
    // blank lines after the final block belong to trailers.
    const bool blank =
        (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (!blank || ex->statusKnown) return bytes;
    long code = 0;
    if (curl_easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return bytes;
    if (code < 200) return bytes;
    ex->statusKnown = true;
    ex->status = code;
    try {
        if (ex->handlers->onStatus) ex->handlers->onStatus(code);
        // libcurl gives -1 when the response states no length, so that case is not reported. A
        // length of 0 is a real answer and does reach onLength.
        curl_off_t length = -1;
        if (ex->handlers->onLength &&
            curl_easy_getinfo(ex->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0) {
            ex->handlers->onLength(static_cast<std::uint64_t>(length));
        }
    } catch (...) {
        // The exception must not unwind through libcurl's C frames, so it is kept here for
        // Perform.
        ex->error = std::current_exception();
        return 0;
    }
    return bytes;
}

// Hands each chunk to onBody under the same rule as the header callback: a count other than the
// one received aborts the transfer.
size_t OnBodyChunk(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (ex->error) return 0;
    // Without an onBody handler the body is still read to its end and dropped. For an empty chunk
    // the 0 returned equals its size, so it does not abort.
    if (bytes == 0 || !ex->handlers->onBody) return bytes;
    try {
        ex->handlers->onBody(data, bytes);
    } catch (...) {
        ex->error = std::current_exception();
        return 0;
    }
    return bytes;
}

// The progress callback, which libcurl also calls while no data moves, so a handler can cancel a
// stalled exchange by throwing. Here 0 continues and any other value aborts, the reverse of the
// two callbacks above.
int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->error) return 1;
    try {
        if (ex->handlers->onTick) ex->handlers->onTick();
        if (ex->statusKnown && ex->handlers->onPoll) ex->handlers->onPoll();
    } catch (...) {
        ex->error = std::current_exception();
        return 1;
    }
    return 0;
}

// Plain range checks, so the result does not depend on the C locale as isalpha's does.
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string HttpAddressParts::Origin() const {
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

bool SplitHttpAddress(std::string_view address, HttpAddressParts& out) {
    const std::size_t sep = address.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    std::string_view scheme = address.substr(0, sep);
    if (!IsAsciiAlpha(scheme[0])) return false;
    for (char c : scheme) {
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    std::string_view rest = address.substr(sep + 3);
    // Without a slash, find gives npos; min turns that into the length, so the path comes out
    // empty.
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);

    // Parsers disagree on a "\" before the host; such an address is not accepted at all.
    if (authority.find('\\') != std::string_view::npos) return false;
    // User information is never sent; only the host and port after it count.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);

    std::string_view host;
    std::string_view port;
    bool hasPort = false;
    // An IPv6 literal holds colons itself, so its end is found by the bracket and not by the first
    // colon. In "[::1]:80" close is 4, the host is "[::1]" and the port is "80". A close below 2
    // means "[]".
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        host = authority.substr(0, close + 1);
        // Checks only the characters between the brackets, not whether they form a valid IPv6
        // address.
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
        // The first colon ends the host. A second one lands in the port and fails the digit check
        // there.
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            // Tells "host:", which is refused for its empty port, from "host", which has none.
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
        // At most five digits keeps value at 99999 or less, so the sum cannot overflow. Leading
        // zeros count as digits: "00080" passes and is kept as written, "000080" does not.
        if (port.empty() || port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (!IsAsciiDigit(c)) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
    }

    out.scheme = AsciiLower(scheme);
    out.host = std::string(host);
    out.port = std::string(port);
    out.path = std::string(path);
    return true;
}

bool IsLoopbackHostAsWritten(std::string_view host) {
    return host == "127.0.0.1" || AsciiEqualsIgnoreCase(host, "localhost");
}

// A code without a row becomes kWinHttpInternalError: CURLE_FAILED_INIT, for example, gives 12004.
std::uint32_t WinHttpErrorFromCurl(int curlCode) {
    if (curlCode == CURLE_OK) return 0;
    for (const auto& m : kCurlToWinHttp) {
        if (m.code == curlCode) return m.winHttpError;
    }
    return kWinHttpInternalError;
}

// Cleaning up the handle also closes the connections it kept for reuse.
HttpTransport::~HttpTransport() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// May be called again: the old handle and its kept connections are released first. After a failure
// curl_ is null, so IsOpen is false and Perform refuses to run.
std::uint32_t HttpTransport::Open(const HttpTransportOptions& options, std::string* failedStep) {
    // The shared way out for each failed step. It leaves no half-configured handle behind and
    // turns the libcurl code into the number returned.
    auto fail = [&](const char* step, CURLcode code) {
        if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
        curl_ = nullptr;
        if (failedStep) *failedStep = step;
        return WinHttpErrorFromCurl(code);
    };
    if (curl_) {
        curl_easy_cleanup(static_cast<CURL*>(curl_));
        curl_ = nullptr;
    }
    InitCurlOnce();
    CURL* c = curl_easy_init();
    if (!c) return fail("start", CURLE_FAILED_INIT);
    // Stored before any option is set, so that fail can release the handle.
    curl_ = c;
    userAgent_ = options.userAgent;
    extraCaFile_ = options.extraCaFile.string();

    // NOSIGNAL keeps libcurl from using signals, which matters in a threaded program. With
    // FOLLOWLOCATION off, a 3xx reply is handed over as the final status. PATH_AS_IS leaves "/../"
    // in a path alone. SUPPRESS_CONNECT_HEADERS keeps a proxy's reply to CONNECT away from
    // OnHeaderLine, which could otherwise take it for the final response.
    if (curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent_.c_str()) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L) != CURLE_OK) {
        return fail("start", CURLE_FAILED_INIT);
    }

    // TLS 1.2 or newer only, for the server and for an HTTPS proxy alike; verification of
    // the peer and of its host name always on.
    CURLcode tls =
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Each option is set only if the ones before it succeeded, so tls holds the first failure.
    if (tls == CURLE_OK) {
        tls = curl_easy_setopt(c, CURLOPT_PROXY_SSLVERSION,
                               static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    }
    if (tls == CURLE_OK) tls = curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    if (tls == CURLE_OK) tls = curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An extra CA file replaces only libcurl's bundle file; the system's hashed certificate
    // folder stays in use, so the system store is still trusted.
    if (tls == CURLE_OK && !extraCaFile_.empty()) {
        tls = curl_easy_setopt(c, CURLOPT_CAINFO, extraCaFile_.c_str());
    }
    if (tls != CURLE_OK) return fail("tls", tls);

    // No overall limit: a large file may take as long as it needs while data keeps moving.
    CURLcode t = curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Together with the next line: less than 1 byte per second for 60 seconds ends the transfer
    // with CURLE_OPERATION_TIMEDOUT, which the table turns into 12002.
    if (t == CURLE_OK) t = curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    if (t == CURLE_OK) t = curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    if (t == CURLE_OK) t = curl_easy_setopt(c, CURLOPT_TIMEOUT, 0L);
    if (t != CURLE_OK) return fail("timeouts", t);

    // HTTP/2 when the server offers it over TLS; a libcurl without it keeps HTTP/1.1.
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    return 0;
}

// Ends in one of three ways: a set-up failure before anything is sent, a rethrown handler
// exception, or an outcome from libcurl. An HTTP error status is not a failure here: a complete
// 404 reply gives winHttpError 0 and status 404. The handle serves one request at a time, so calls
// on one transport must not overlap.
HttpOutcome HttpTransport::Perform(const HttpRequest& request, const HttpHandlers& handlers) {
    HttpOutcome out;
    CURL* c = static_cast<CURL*>(curl_);
    if (!c) {
        out.setupFailed = true;
        out.winHttpError = kWinHttpInternalError;
        out.curlCode = CURLE_FAILED_INIT;
        return out;
    }
    // Lives on this stack frame while the handle holds its address, which is why the pointers are
    // cleared after the transfer.
    Exchange ex;
    ex.curl = c;
    ex.handlers = &handlers;

    // No Accept header (none is asked for), and a POST body goes in one piece without
    // waiting for "100 Continue".
    Slist headers;
    // curl_slist_append returns null on failure and leaves the old list intact, so headers still
    // owns it. On success the head is usually the same pointer, so it must be released before
    // reset, which would otherwise free the list it has just taken over.
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return false;
        headers.release();
        headers.reset(next);
        return true;
    };
    // A name with nothing after its colon tells libcurl to leave out the header it would add
    // itself.
    bool listOk = append("Accept:");
    if (request.post) listOk = listOk && append("Expect:");
    for (const auto& h : request.headers) listOk = listOk && append(h);
    if (!listOk) {
        out.setupFailed = true;
        out.winHttpError = kWinHttpOutOfMemory;
        out.curlCode = CURLE_OUT_OF_MEMORY;
        return out;
    }

    // An address libcurl would refuse fails here, before anything is sent.
    {
        CURLU* parsed = curl_url();
        const CURLUcode uc = parsed ? curl_url_set(parsed, CURLUPART_URL, request.url.c_str(), 0)
                                    : CURLUE_OUT_OF_MEMORY;
        if (parsed) curl_url_cleanup(parsed);
        if (uc != CURLUE_OK) {
            out.setupFailed = true;
            // Any refusal other than lack of memory counts as a malformed address, which gives
            // 12005; lack of memory gives 8.
            out.curlCode = uc == CURLUE_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_URL_MALFORMAT;
            out.winHttpError = WinHttpErrorFromCurl(out.curlCode);
            return out;
        }
    }

    CURLcode set = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // libcurl keeps the pointer and does not copy the list, so headers must live until the
    // transfer is over.
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (set == CURLE_OK) {
        // Set on every request because the handle remembers the last value; null switches off
        // decoding that an earlier request asked for.
        set = curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING,
                               request.decompress ? "gzip, deflate" : nullptr);
    }
    if (set == CURLE_OK) {
        if (request.post) {
            set = curl_easy_setopt(c, CURLOPT_POST, 1L);
            if (set == CURLE_OK) {
                // The body is a view that need not end in a zero byte and may contain some, so
                // libcurl must be given its length. It does not copy the body either.
                set = curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                       static_cast<curl_off_t>(request.body.size()));
            }
            if (set == CURLE_OK) {
                set = curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
            }
        } else {
            // Puts the handle back to GET after an earlier POST.
            set = curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
    }
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBodyChunk);
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
    // libcurl calls the progress function only when NOPROGRESS is 0.
    if (set == CURLE_OK) set = curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    if (set != CURLE_OK) {
        out.setupFailed = true;
        out.winHttpError = WinHttpErrorFromCurl(set);
        out.curlCode = set;
        return out;
    }

    // Blocks until the exchange ends; the handlers run inside this call, on this thread.
    const CURLcode rc = curl_easy_perform(c);

    // Nothing on the handle may point at this call's state once it returns.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    if (request.post) curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);

    // Comes after the clean-up above, so the handle can be used again even when a handler threw.
    // The caller gets its own exception instead of the abort code that libcurl made of it.
    if (ex.error) std::rethrow_exception(ex.error);
    out.curlCode = rc;
    out.winHttpError = WinHttpErrorFromCurl(rc);
    // Also true after a complete exchange, so it says something about a failure only when
    // winHttpError is not 0. A connection closed inside the body of a 200 reply gives 12030,
    // status 200 and inBody true.
    out.inBody = ex.statusKnown;
    out.status = ex.status;
    return out;
}

}  // namespace twplatform
