/*
 * Cuts a large text into runs of whole lines and runs one step per part on several threads; the
 * parts are views into the caller's text, which must outlive them.
 */
#include "install/text_parts.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace twlauncher {

std::vector<std::string_view> SplitIntoLineParts(std::string_view text) {
    constexpr std::size_t kPartBytes = 262144;
    constexpr std::size_t kMostParts = 4;
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count =
        std::max<std::size_t>(1, std::min({text.size() / kPartBytes, hardware, kMostParts}));
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    for (std::size_t k = 1; k <= count && begin < text.size(); ++k) {
        std::size_t end = text.size();
        if (k < count) {
            // Starting no earlier than begin matters when a long line ran past the next nominal
            // cut. With 600000 bytes in two parts, the cut aims at 300000, and a line feed at
            // 300010 ends the first part at 300011.
            const std::size_t lf = text.find('\n', std::max(begin, text.size() * k / count));
            end = lf == std::string_view::npos ? text.size() : lf + 1;
        }
        parts.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return parts;
}

bool RunPartsSideBySide(std::size_t count, const std::function<void(std::size_t)>& parse) {
    std::vector<std::thread> threads;
    bool started = true;
    try {
        for (std::size_t k = 1; k < count; ++k) threads.emplace_back(parse, k);
    } catch (const std::system_error&) {
        started = false;
    }
    if (started && count > 0) parse(0);
    // Joined even after a failed start, because destroying a joinable thread terminates the
    // process.
    for (std::thread& thread : threads) thread.join();
    return started;
}

}  // namespace twlauncher
