// A thin HTTP(S) layer over libcurl: one easy handle per transport, kept for connection
// reuse across consecutive requests. TLS 1.2 or newer with peer and host verification
// against the system store, HTTP/2 where the server offers it, proxies from the environment
// as libcurl reads them, a 15 s connect time-out and a 60 s idle time-out (no overall limit).
// Redirects, cookies and authentication are never used.
//
// Index
//   kWinHttp...           the WinHTTP error numbers that the launcher's texts show
//   WinHttpErrorFromCurl  the one mapping from a libcurl result to a WinHTTP error number
//   HttpAddressParts      an address split as written (scheme, host, port, path)
//   SplitHttpAddress      splits an address without decoding or normalising anything
//   IsLoopbackHostAsWritten  "127.0.0.1" or "localhost" (any case), nothing else
//   HttpTransportOptions  user agent and an extra trusted CA (tests)
//   HttpRequest           one request: method, URL, headers, body, decoding
//   HttpHandlers          callbacks for the final status, body chunks and polling
//   HttpOutcome           how a request ended (WinHTTP error number, whether in the body)
//   HttpTransport         the handle owner; Perform runs one request
//
// The callbacks may throw: the exception is kept, the transfer is aborted and Perform
// rethrows it after libcurl has returned, so no exception crosses libcurl's C frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace twplatform {

inline constexpr std::uint32_t kWinHttpOutOfMemory = 8;  // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t kWinHttpTimeout = 12002;
inline constexpr std::uint32_t kWinHttpInternalError = 12004;
inline constexpr std::uint32_t kWinHttpInvalidUrl = 12005;
inline constexpr std::uint32_t kWinHttpUnrecognizedScheme = 12006;
inline constexpr std::uint32_t kWinHttpNameNotResolved = 12007;
inline constexpr std::uint32_t kWinHttpInvalidOption = 12009;
inline constexpr std::uint32_t kWinHttpOperationCancelled = 12017;
inline constexpr std::uint32_t kWinHttpCannotConnect = 12029;
inline constexpr std::uint32_t kWinHttpConnectionError = 12030;
inline constexpr std::uint32_t kWinHttpResendRequest = 12032;
inline constexpr std::uint32_t kWinHttpInvalidServerResponse = 12152;
inline constexpr std::uint32_t kWinHttpRedirectFailed = 12156;
inline constexpr std::uint32_t kWinHttpSecureFailure = 12175;

// The WinHTTP error number for a libcurl result code (CURLcode as int); 0 for success.
std::uint32_t WinHttpErrorFromCurl(int curlCode);

// An address split as written. Nothing is decoded or normalised, so the host a caller
// checks is exactly the host that is asked for.
struct HttpAddressParts {
    std::string scheme;  // lower case
    std::string host;    // as written; an IPv6 literal keeps its brackets
    std::string port;    // the digits as written, empty when none
    std::string path;    // from the first "/" after the host (query included), may be empty

    // scheme "://" host [":" port]
    std::string Origin() const;
};

// Splits scheme "://" [user "@"] host [":" port] [path]. False when the scheme is malformed,
// the host is empty, longer than 255 characters or holds anything but letters, digits, "-",
// "." and "_" (or is a malformed IPv6 literal), or the port is not 1 to 65535. The user part
// is dropped: it is never sent.
bool SplitHttpAddress(std::string_view address, HttpAddressParts& out);

// True for the host written exactly "127.0.0.1" or "localhost" in any letter case. Other
// spellings that reach the loopback interface ("127.1", "0x7f.1", "[::1]") are not.
bool IsLoopbackHostAsWritten(std::string_view host);

struct HttpTransportOptions {
    std::string userAgent;              // sent on every request
    std::filesystem::path extraCaFile;  // PEM certificates trusted besides the system store
};

struct HttpRequest {
    std::string url;                   // absolute http:// or https:// address, sent as is
    bool post = false;                 // POST with body, else GET
    std::string_view body;             // POST body, sent whole with its length
    std::vector<std::string> headers;  // extra "Name: value" lines
    bool decompress = false;           // offer gzip and deflate and decode the body
};

struct HttpHandlers {
    // The final response's status is known (before any body byte). May throw to stop.
    std::function<void(long status)> onStatus;
    // The body's length as the final response gives it (its Content-Length: for an encoded
    // body, the length of the encoded bytes), right after onStatus; not called when the
    // response gives none. May throw to stop.
    std::function<void(std::uint64_t length)> onLength;
    // One call per chunk of (decoded) body, at most 65,536 bytes. May throw to stop.
    std::function<void(const char* data, std::size_t size)> onBody;
    // Called now and then while the body is being received. May throw to stop.
    std::function<void()> onPoll;
    // Called now and then during the whole exchange, before the status too. May throw to stop.
    std::function<void()> onTick;
};

struct HttpOutcome {
    std::uint32_t winHttpError = 0;  // 0 when the exchange completed
    bool setupFailed = false;        // the request could not be prepared; nothing was sent
    int curlCode = 0;                // the libcurl result behind it, for diagnostics
    bool inBody = false;             // the failure came after the final status was known
    long status = 0;                 // the final status, 0 when none arrived
};

// Owner of one libcurl easy handle (closed by the destructor on every path).
class HttpTransport {
  public:
    // Fails (returns an outcome with an error) only through Open.
    HttpTransport() = default;
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Creates the handle and sets the fixed options. Returns 0 or a WinHTTP error number;
    // failedStep names the step that failed: "start", "tls" or "timeouts".
    std::uint32_t Open(const HttpTransportOptions& options, std::string* failedStep = nullptr);
    bool IsOpen() const { return curl_ != nullptr; }

    // Runs one request to its end. Rethrows whatever a handler threw; otherwise reports how
    // the exchange ended. Only a status, never a redirect, is followed.
    HttpOutcome Perform(const HttpRequest& request, const HttpHandlers& handlers);

  private:
    void* curl_ = nullptr;  // CURL*
    std::string userAgent_;
    std::string extraCaFile_;
};

}  // namespace twplatform
