// The icon pack: one file that holds the launcher's pictures (PNG, JPEG, GIF) under names.
//
// Format "TWIP1". All integers are little-endian; offsets count from the first byte of the pack.
//
//   offset  size  field
//   0       6     magic: the five bytes "TWIP1" and one zero byte
//   6       4     entry count, unsigned 32-bit
//   10      ...   the entry table: entry count entries, one after another
//   ...     ...   the image data that the entries point at (normally right after the table)
//
//   Entry (10 bytes plus the name):
//   0       2     name length n, unsigned 16-bit
//   2       n     name bytes (ASCII), no terminator
//   2+n     4     data offset, unsigned 32-bit, from the start of the pack
//   6+n     4     data size, unsigned 32-bit
//
// The data of an entry is one complete PNG, JPEG or GIF file. A pack is at least 10 bytes long
// and starts with the magic (IsIconPack). Reading the table is forgiving: it stops at the first
// entry that does not fit in the pack (a count larger than the table just reads what fits), an
// entry whose data runs past the end of the pack is skipped, and a later entry of the same name
// replaces an earlier one. Names are looked up byte for byte.
//
// This header is free of Qt so that the table reader can be fuzzed on its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace lodestar {

// Where one picture's bytes lie in the pack.
struct IconEntry {
    uint64_t offset = 0;
    uint64_t size = 0;
};

using IconIndexMap = std::map<std::string, IconEntry, std::less<>>;

// True when the bytes are at least 10 long and start with "TWIP1" and a zero byte.
bool IsIconPack(std::string_view bytes);

// The entry table of a pack (empty when the bytes are no pack), read by the rules above.
IconIndexMap ReadIconPackIndex(std::string_view pack);

// Sets *out to the bytes of one entry and gives true, or gives false when the entry does not lie
// inside this pack. Callers check every entry against the pack in hand, also when the index was
// built from an earlier pack with the same hash.
bool IconEntryBytes(std::string_view pack, const IconEntry& entry, std::string_view* out);

// FNV-1a 64 of the bytes (offset basis 14695981039346656037, prime 1099511628211).
uint64_t Fnv1a64(std::string_view bytes);

// The icon name inside an icon reference: the text after the last "%23" (when the reference is
// at least 3 bytes long and holds one), else after the last "#", else the reference itself.
std::string IconNameFromRef(std::string_view ref);

}  // namespace lodestar
