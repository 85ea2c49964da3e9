// Feeds arbitrary bytes to the icon pack's table reader and reads every entry it accepts
// back out of the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/content/icon_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view pack(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& [name, entry] : lodestar::ReadIconPackIndex(pack)) {
        std::string_view bytes;
        if (!lodestar::IconEntryBytes(pack, entry, &bytes)) __builtin_trap();  // index must fit
        total += bytes.size() + lodestar::IconNameFromRef(name).size();
    }
    total += lodestar::IconNameFromRef(pack).size() + lodestar::Fnv1a64(pack);
    volatile size_t sink = total;
    (void)sink;
    return 0;
}
