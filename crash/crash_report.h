// The crash report: composed in memory from the run's summary and the ends of the game's logs,
// then uploaded as one multipart form POST.
//
//   ReportFile               one part of a report (file name and raw bytes)
//   ScrubSecretLines         drops every line that may hold a secret
//   ReadManifestHeaderField  "#build" / "#serial" of the install marker, "?" when absent
//   ComposeCrashReport       the ordered parts with the minidump's budget and kind checks
//   UploadCrashReport        the POST; returns the report id or throws the failure phrase
//   SendCrashReport          both, as the sentence the player may be shown
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash/crash_advice.h"
#include "crash/crash_report_config.h"
#include "crash/graphics_facts.h"
#include "crash/session_analysis.h"

namespace twlauncher {

struct ReportFile {
    std::string name;     // "report.txt", "crash.dmp", ...
    std::string content;  // raw bytes
};

// The upload's own limit; the composer keeps every report below it.
inline constexpr std::uint64_t kCrashReportLimit = 8388608;

// A failure of the upload: what() is the short lower-case phrase the outcome sentence quotes.
class UploadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string ScrubSecretLines(const std::string& text);
std::string ReadManifestHeaderField(const std::string& markerHead, const std::string& name);

// Appends the last count bytes of gameFolder/name, scrubbed, when they are not empty.
void AddReportFile(const std::filesystem::path& gameFolder, const std::string& name,
                   std::uint64_t count, std::vector<ReportFile>& report);

std::vector<ReportFile> ComposeCrashReport(const std::filesystem::path& installFolder,
                                           const SessionAnalysis& analysis,
                                           const GpuDriverInfo& gpu, const CrashAdvice& advice,
                                           const std::string& buildTag);

struct UploadOptions {
    std::filesystem::path extraCaFile;  // trusted besides the system store (tests)
};

// The multipart body for the boundary, exactly as it is sent.
std::string BuildMultipartBody(const std::vector<ReportFile>& report, const std::string& boundary);

// Uploads the report; returns the server's report id. Throws UploadError.
std::string UploadCrashReport(const std::string& address, const std::vector<ReportFile>& report,
                              const UploadOptions& options = {});

// "A crash report was sent (ID). Thank you." or "The crash report could not be sent: " +
// phrase + ".". Never throws.
std::string SendCrashReport(const CrashReportConfig& config,
                            const std::filesystem::path& installFolder,
                            const SessionAnalysis& analysis, const GpuDriverInfo& gpu,
                            const CrashAdvice& advice, const UploadOptions& options = {});

}  // namespace twlauncher
