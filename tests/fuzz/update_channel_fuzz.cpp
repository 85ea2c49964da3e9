// The channel reader on arbitrary bytes: either the three values or the one refusal text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "install/update_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        twlauncher::UpdateChannel c = twlauncher::ParseUpdateChannel(text);
        if (!twlauncher::IsValidBuildId(c.build)) std::abort();
        // The largest value allowed is fifteen nines, so a number of sixteen digits without
        // leading zeros must have been refused.
        if (c.serial > 999999999999999ULL || c.minimumLauncher > 999999999999999ULL) std::abort();
        try {
            // Refusing the channel's own serial is allowed here. The inner handler keeps that
            // refusal's text away from the outer one, which accepts a single sentence.
            twlauncher::EnsureChannelApplies(c, c.serial);
        } catch (const std::runtime_error&) {
        }
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "The update channel is invalid.") != 0) std::abort();
    }
    return 0;
}
