/*
 * Builds a crash report as a list of named parts, posts it as one multipart request and words the
 * result for the player. SendCrashReport drives the sequence: ComposeCrashReport collects the
 * parts, then UploadCrashReport checks the address, joins the parts into a body, sends it and
 * takes the report id from the reply. Text parts pass through ScrubSecretLines before they enter
 * the list, and the minidump comes last because it may use only the space the others leave.
 * Failures travel as exceptions up to SendCrashReport, which turns them into a sentence.
 */
#include "crash/crash_report.h"

#include <new>

#include "crash/session_file.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/http_transport.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUserAgent = "TamblewickLodestar-Launcher/1";
// Room for the multipart lines around one part. BuildMultipartBody adds 145 bytes plus the file
// name, so "game-output.log" costs 160, well within 256.
constexpr std::uint64_t kPartMargin = 256;
constexpr std::uint64_t kDumpMargin = 4096;
constexpr size_t kReplyLimit = 4096;

// A minidump header: "MDMP", version, stream count, directory, checksum, time, then the
// 64-bit kind flags; 0 is the normal minimal kind, which holds no memory of the process.
bool IsMinimalMinidump(const std::string& head) {
    if (head.size() < 32 || head.compare(0, 4, "MDMP") != 0) return false;
    std::uint64_t flags = 0;
    // The flags are little-endian in bytes 24 to 31, so the loop starts at the highest byte and
    // shifts each one in. A header with 02 in byte 24 and zeros after it gives 2 and is refused.
    for (int i = 7; i >= 0; --i) flags = (flags << 8) | static_cast<unsigned char>(head[24 + i]);
    return flags == 0;
}

// The minidump part, read only after its size fits the budget and its header says minimal.
void AddMinidump(const fs::path& file, std::vector<ReportFile>& report) {
    const auto size = twplatform::RegularFileSizeNoFollow(file);
    if (!size || *size == 0) return;
    std::uint64_t used = 0;
    // Estimates the body size so far. A dump that does not fit is left out here, because
    // UploadCrashReport refuses a body above the limit as a whole and the text parts would be lost
    // with it.
    for (const auto& part : report) used += part.content.size() + kPartMargin;
    if (used + *size + kDumpMargin >= kCrashReportLimit) return;
    const auto head = twplatform::ReadFileRangeNoFollow(file, 0, 32);
    if (!head || !IsMinimalMinidump(*head)) return;
    auto whole = twplatform::ReadFileRangeNoFollow(file, 0, *size);
    if (!whole || whole->size() != *size) return;  // changed since it was measured
    report.push_back({"crash.dmp", std::move(*whole)});
}

// Limits the id to plain characters because it comes from the server and is shown to the player in
// a sentence.
bool IsIdByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == '_';
}

std::string ParseReportId(const std::string& reply) {
    if (reply.size() < 4) throw UploadError("the report server gave no report id");
    // Each search passes npos on, so a missing key, colon or quote is caught by the one check of
    // close. A reply of {"id":"ab-12"} gives ab-12. This is a text search, not a JSON parser:
    // escapes are not decoded, and a backslash in the id is rejected by IsIdByte.
    const size_t key = reply.find("\"id\"");
    const size_t colon = key == std::string::npos ? key : reply.find(':', key);
    const size_t open = colon == std::string::npos ? colon : reply.find('"', colon);
    const size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
    if (close == std::string::npos) throw UploadError("the report server gave no report id");
    std::string id = reply.substr(open + 1, close - open - 1);
    for (char c : id) {
        if (!IsIdByte(c)) throw UploadError("bad report id");
    }
    return id;
}

// Stops the transfer once the reply's first 4 KiB are in.
struct ReplyComplete {};

}  // namespace

// Drops every line that contains one of the words in any ASCII letter case, also inside a longer
// word: "AutoLogin=1" and "tokens 3" both go, "fps 60" stays. The lower-case copy serves only the
// search, so kept lines retain their spelling. Each kept line ends in a line feed, even if the
// last one had none.
std::string ScrubSecretLines(const std::string& text) {
    static const char* const kSecrets[] = {"ticket", "password", "autologin", "token"};
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::string lower = line;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        bool secret = false;
        for (const char* s : kSecrets) secret = secret || lower.find(s) != std::string::npos;
        if (!secret) {
            out += line;
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

// Returns the text between the tab after the name and the end of the line: for "build", a line
// with "#build", a tab and "412" gives "412". A missing field gives "?", so the summary line keeps
// its shape.
std::string ReadManifestHeaderField(const std::string& markerHead, const std::string& name) {
    const std::string key = "#" + name + "\t";
    const size_t at = markerHead.find(key);
    if (at == std::string::npos) return "?";
    const size_t start = at + key.size();
    const size_t end = markerHead.find('\n', start);
    return markerHead.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Takes at most count bytes from the end of the file, where a log has its latest entries. A
// missing or empty file adds no part.
void AddReportFile(const fs::path& gameFolder, const std::string& name, std::uint64_t count,
                   std::vector<ReportFile>& report) {
    const std::string tail = twplatform::ReadFileTailNoFollow(gameFolder / name, count);
    if (!tail.empty()) report.push_back({name, ScrubSecretLines(tail)});
}

std::vector<ReportFile> ComposeCrashReport(const fs::path& installFolder,
                                           const SessionAnalysis& analysis,
                                           const GpuDriverInfo& gpu, const CrashAdvice& advice,
                                           const std::string& buildTag) {
    // An unreadable manifest becomes an empty string, and both header fields then read "?" instead
    // of stopping the report.
    const std::string marker =
        twplatform::ReadFileRangeNoFollow(installFolder / ".tw-install-manifest", 0, 4096)
            .value_or(std::string());
    const WindowsVersionInfo windows = QueryWindowsVersion();
    std::string setting = ReadFileTail(installFolder / ".tw-launcher-renderer", 16);
    setting = setting.substr(0, setting.find('\n'));

    std::string s;
    s += "launcher " + buildTag + "\n";
    s += "install build " + ReadManifestHeaderField(marker, "build") + " serial " +
         ReadManifestHeaderField(marker, "serial") + "\n";
    s += std::string("renderer ") + (analysis.dx9 ? "dx9" : "dx12") + "\n";
    s += "renderer setting " + setting + "\n";
    // majorMinor holds the major version times 100 plus the minor one: 1000 with build 19045 gives
    // "10.0.19045".
    s += "windows " + std::to_string(windows.majorMinor / 100) + "." +
         std::to_string(windows.majorMinor % 100) + "." + std::to_string(windows.build) + "\n";
    s += "gpu " + gpu.adapterName + " vendor " + FormatHex32(gpu.vendorId) + " device " +
         FormatHex32(gpu.deviceId) + " driver " + gpu.driverVersion + " " + gpu.driverDate + "\n";
    s += "exit " + (analysis.exitCodeKnown ? FormatHex32(analysis.exitCode) : "unknown") + "\n";
    s += "why " + analysis.why + "\n";
    s += "seconds " + std::to_string(analysis.seconds) + "\n";
    s += std::string("world ") + (analysis.worldReached ? "1" : "0") + "\n";
    s += std::string("early ") + (analysis.early ? "1" : "0") + "\n";
    s += std::string("device lost ") + (analysis.deviceLost ? "1" : "0") + "\n";
    s += std::string("switched to dx9 ") + (analysis.switchedToDx9 ? "1" : "0") + "\n";
    s += "advice\n";
    for (const auto& line : advice.lines) s += "  " + line + "\n";

    std::vector<ReportFile> report;
    // Advice lines quote crash-log text and file names, so the summary is scrubbed as well.
    report.push_back({"report.txt", ScrubSecretLines(s)});
    const fs::path game = GameFolder(installFolder);
    // The crash text and the dump are added only when the crash file is fresh; otherwise they
    // could describe an earlier run.
    if (analysis.crashFileFresh) {
        report.push_back({"crash.txt", ScrubSecretLines(analysis.crashText)});
    }
    AddReportFile(game, "session.txt", 4096, report);
    AddReportFile(game, "device.log", 131072, report);
    AddReportFile(game, "loading.log", 131072, report);
    AddReportFile(game, "game-output.log", 262144, report);
    // Must stay after the other parts: AddMinidump adds up what is already in the list to find the
    // space left.
    if (analysis.crashFileFresh) AddMinidump(game / "crash.dmp", report);
    return report;
}

std::string BuildMultipartBody(const std::vector<ReportFile>& report, const std::string& boundary) {
    // Reserves enough to avoid regrowing the body: 160 covers the 145 bytes of fixed text per
    // part, and 64 covers the closing boundary line of 45 bytes.
    size_t size = 64;
    for (const auto& p : report) size += p.content.size() + p.name.size() + 160;
    std::string body;
    body.reserve(size);
    for (const auto& p : report) {
        body += "--" + boundary;
        body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
        body += p.name;
        body += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        body += p.content;
        // This line break belongs to the boundary that follows, not to the content, so the
        // receiver gets the part's bytes unchanged.
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string UploadCrashReport(const std::string& address, const std::vector<ReportFile>& report,
                              const UploadOptions& options) {
    twplatform::HttpAddressParts parts;
    if (!twplatform::SplitHttpAddress(address, parts) || parts.path.size() > 1023) {
        throw UploadError("bad report address");
    }
    // Plain HTTP is accepted for a loopback host only, since a report sent elsewhere would cross
    // the network unencrypted.
    if (!(parts.scheme == "https" ||
          (parts.scheme == "http" && twplatform::IsLoopbackHostAsWritten(parts.host)))) {
        throw UploadError("reports are only sent over HTTPS");
    }
    unsigned char random[12];
    if (!twplatform::RandomBytes(random, sizeof random)) {
        throw UploadError("no random numbers for the report boundary");
    }
    // The 12 random bytes become 24 hex digits. Nothing searches the parts for the boundary; its
    // randomness is what makes a match inside a log or dump practically impossible.
    const std::string boundary = "TamblewickCrash" + twplatform::HexLower(random, sizeof random);
    const std::string body = BuildMultipartBody(report, boundary);
    if (body.size() > kCrashReportLimit) throw UploadError("report too large");

    twplatform::HttpTransport transport;
    if (transport.Open({.userAgent = kUserAgent, .extraCaFile = options.extraCaFile}) != 0) {
        throw UploadError("cannot start WinHTTP");
    }
    twplatform::HttpRequest request;
    request.url = parts.Origin() + (parts.path.empty() ? "/" : parts.path);
    request.post = true;
    request.body = body;
    request.headers = {"Content-Type: multipart/form-data; boundary=" + boundary};
    long status = 0;
    std::string reply;
    twplatform::HttpHandlers handlers;
    // Kept in a local variable because Perform returns no outcome when onBody ends the transfer by
    // throwing.
    handlers.onStatus = [&](long s) { status = s; };
    handlers.onBody = [&](const char* data, std::size_t size) {
        reply.append(data, size);
        if (reply.size() >= kReplyLimit) throw ReplyComplete{};
    };
    twplatform::HttpOutcome outcome;
    try {
        outcome = transport.Perform(request, handlers);
    } catch (const ReplyComplete&) {
        // Enough of the reply has arrived, so the early stop is not an error. A cleared outcome
        // passes the transport checks below and leaves the decision to the HTTP status.
        outcome = {};
        outcome.status = status;
    }
    if (outcome.setupFailed) throw UploadError("cannot reach the report server");
    // A failure while the reply is read only ends the reading.
    if (outcome.winHttpError != 0 && !outcome.inBody) {
        throw UploadError("the report could not be sent (WinHTTP error " +
                          std::to_string(outcome.winHttpError) + ")");
    }
    if (status != 200) throw UploadError("the report server answered " + std::to_string(status));
    // The reply is read in pieces until 4096 bytes or more are in: what came after is ignored.
    if (reply.size() > kReplyLimit) reply.resize(kReplyLimit);
    // A reply that was cut short still succeeds if the whole id arrived before the cut.
    return ParseReportId(reply);
}

std::string SendCrashReport(const CrashReportConfig& config, const fs::path& installFolder,
                            const SessionAnalysis& analysis, const GpuDriverInfo& gpu,
                            const CrashAdvice& advice, const UploadOptions& options) {
    try {
        const auto report =
            ComposeCrashReport(installFolder, analysis, gpu, advice, config.buildTag);
        const std::string id = UploadCrashReport(config.reportUrl, report, options);
        return "A crash report was sent (" + id + "). Thank you.";
    } catch (const std::bad_alloc&) {
        return "The crash report could not be sent: out of memory.";
    } catch (const std::exception& e) {
        // Adds the final full stop, which is why the messages thrown by the upload carry none.
        return std::string("The crash report could not be sent: ") + e.what() + ".";
    }
}

}  // namespace twlauncher
