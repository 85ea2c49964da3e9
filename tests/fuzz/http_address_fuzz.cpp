// Update and crash-report addresses come from the command line: the splitter must never
// crash, and what it accepts must split the same way again from its own parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/http_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view address(reinterpret_cast<const char*>(data), size);
    twplatform::HttpAddressParts parts;
    if (!twplatform::SplitHttpAddress(address, parts)) return 0;
    if (parts.host.empty() || parts.host.size() > 255) std::abort();
    if (!parts.path.empty() && parts.path[0] != '/') std::abort();
    twplatform::HttpAddressParts again;
    if (!twplatform::SplitHttpAddress(parts.Origin() + parts.path, again)) std::abort();
    if (again.scheme != parts.scheme || again.host != parts.host || again.port != parts.port ||
        again.path != parts.path) {
        std::abort();
    }
    // A loopback host as written is one of the two plain spellings, nothing else.
    if (twplatform::IsLoopbackHostAsWritten(parts.host) && parts.host.size() != 9) std::abort();
    return 0;
}
