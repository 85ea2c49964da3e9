// The stamps parser on arbitrary bytes: only well-formed stamps come out, and a count beyond
// 64 bits is the one exception (the reader turns it into no stamps at all).
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "install/install_stamps.h"
#include "install/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        twlauncher::StampMap stamps = twlauncher::ParseStamps(text);
        for (const auto& [path, s] : stamps) {
            if (!twlauncher::IsLowerHexSha256(s.sha256) || s.size > 999999999999999ULL)
                std::abort();
            if (!twlauncher::StampMatches(stamps, path, s.sha256, s.size, s.lastWrite))
                std::abort();
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
