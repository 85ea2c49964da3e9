// Decoded pictures of the icon pack, cached on the window thread.
//
// Every bitmap is a QImage in premultiplied ARGB (Format_ARGB32_Premultiplied), owned by its
// cache. Misses are cached too, so a missing or undecodable picture is looked for only once
// per pack.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/content/icon_pack.h"

namespace lodestar {

// Decoding refuses an image whose pixels would need more than this many megabytes (the
// pack comes from the server).
constexpr int kImageAllocationLimitMb = 64;

// A new premultiplied ARGB bitmap of a PNG, JPEG or GIF file's own size, or null when the
// bytes are no such image or too large.
std::unique_ptr<QImage> DecodeImageBytes(const char* bytes, size_t count);

// Brings the icon index in line with the pinned snapshot's pack. When the pack's FNV-1a 64
// changed (or the index is empty) the icon bitmaps, the index and, through the hook below, the
// toolkit's render cache and scaled copies are dropped and the index is read again.
void RebuildIconIndex();

// The decoded bitmap of the icon a reference names (borrowed; valid until the pack changes or
// exit), or null. Entries are checked against the pinned pack before their bytes are read.
const QImage* GetIconBitmap(std::string_view iconRef);
// Reads the icon index of the pinned snapshot again if it was made for another one.
void RefreshIconIndex();

// The bitmap GetIconBitmap would return if it is decoded already (nothing is decoded here).
const QImage* DecodedIconBitmap(std::string_view iconRef);

// Decodes the icons the references name that are not decoded yet, several at once on worker
// threads, so that a paint drawing them all finds them in the cache (a picture that fails to
// decode there is left for GetIconBitmap to try). Names not in the pack are left alone.
void DecodeIconsAhead(const std::vector<std::string>& iconRefs);
// The same, and then(index, picture) for every reference whose picture is decoded (before or by
// this call), on the thread that decoded it right after the decode: a picture's follow-up work
// waits for no other picture. then must touch no cache; the caches are only read meanwhile.
void DecodeIconsAhead(const std::vector<std::string>& iconRefs,
                      const std::function<void(std::size_t index, const QImage& picture)>& then);

// Called when the pack changed, after the icon bitmaps and the index were dropped: the toolkit
// registers the clear of its render cache and scaled copies here.
void SetIconPackChangedHook(std::function<void()> hook);

// The separate steps of the release at exit.
void ClearIconBitmaps();
void ForgetIconIndexSnapshot();

// Empties the icon bitmaps and forgets the snapshot the index was built for (tests).
void ReleaseIconCaches();

// For tests: how many icons were decoded since start, and the index in use.
size_t IconDecodeCount();
const IconIndexMap& CurrentIconIndex();

}  // namespace lodestar
