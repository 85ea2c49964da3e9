/*
 * Reads an icon pack's table into a map from names to byte ranges, and cuts single pictures out of
 * the pack as views, without copying. The index holds positions instead of pointers, so it can
 * outlive the pack it was read from; IconEntryBytes therefore checks the range again.
 */
#include "window/content/icon_pack.h"

#include <cstring>

namespace lodestar {
namespace {

uint32_t ReadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool IsIconPack(std::string_view bytes) {
    return bytes.size() >= 10 && std::memcmp(bytes.data(), "TWIP1\0", 6) == 0;
}

IconIndexMap ReadIconPackIndex(std::string_view pack) {
    IconIndexMap index;
    if (!IsIconPack(pack)) return index;
    const auto* base = reinterpret_cast<const unsigned char*>(pack.data());
    const uint64_t length = pack.size();
    const uint32_t count = ReadU32(base + 6);
    uint64_t pos = 10;
    for (uint32_t i = 0; i < count; ++i) {
        // pos never passes length, so the subtraction cannot wrap.
        if (length - pos < 2) break;
        const uint16_t n = ReadU16(base + pos);
        if (pos + 10 + n > length) break;
        std::string name(pack.substr(pos + 2, n));
        const uint64_t offset = ReadU32(base + pos + 2 + n);
        const uint64_t size = ReadU32(base + pos + 6 + n);
        // Both values come from 32 bits, so their 64-bit sum cannot overflow.
        if (offset + size <= length)
            index.insert_or_assign(std::move(name), IconEntry{offset, size});
        pos += 10 + n;
    }
    return index;
}

bool IconEntryBytes(std::string_view pack, const IconEntry& entry, std::string_view* out) {
    // Subtracting after the first test avoids a sum that could wrap.
    if (entry.offset > pack.size() || entry.size > pack.size() - entry.offset) return false;
    *out = pack.substr(entry.offset, entry.size);
    return true;
}

uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string IconNameFromRef(std::string_view ref) {
    if (ref.size() >= 3) {
        // "%23" wins even over a later "#": "a%23b#c" gives "b#c".
        size_t at = ref.rfind("%23");
        if (at != std::string_view::npos) return std::string(ref.substr(at + 3));
    }
    if (!ref.empty()) {
        size_t at = ref.rfind('#');
        if (at != std::string_view::npos) return std::string(ref.substr(at + 1));
    }
    return std::string(ref);
}

}  // namespace lodestar
