// Decoded pictures of the icon pack and the Home page's hover art, cached on the window thread.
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

#include "window/icon_pack.h"

namespace lodestar {

// Decoding refuses an image whose pixels would need more than this many megabytes (the
// pack comes from the server).
constexpr int kImageAllocationLimitMb = 64;

// A new premultiplied ARGB bitmap of a PNG, JPEG or GIF file's own size, or null when the
// bytes are no such image or too large.
std::unique_ptr<QImage> DecodeImageBytes(const char* bytes, size_t count);

// Brings the icon index in line with the pinned snapshot's pack. When the pack's FNV-1a 64
// changed (or the index is empty) the icon bitmaps, the index, the render cache (through the
// hook below) and the scaled copies are dropped and the index is read again.
void RebuildIconIndex();

// The decoded bitmap of the icon a reference names (borrowed; valid until the pack changes or
// exit), or null. Entries are checked against the pinned pack before their bytes are read.
const QImage* GetIconBitmap(std::string_view iconRef);

// The Home page's hover art: the built-in picture "HOME_" + key with letters and digits
// upper-cased and every other byte "_" ("playnow_on" is "HOME_PLAYNOW_ON"), or null.
const QImage* GetHomeArt(std::string_view key);
// The resource name that GetHomeArt looks up for a key.
std::string HomeArtResourceName(std::string_view key);

// Where the hover art's image bytes come from; empty when missing. The default (and an empty
// source) reads the program's resources (ProgramResource).
using HomeArtSource = std::function<QByteArray(const std::string& resourceName)>;
void SetHomeArtSource(HomeArtSource source);

// Called when the pack changed, between dropping the icon index and the scaled copies: the
// render cache registers its clear here.
void SetIconPackChangedHook(std::function<void()> hook);

// The pre-scaled copies of DrawImageScaledCached, at most 24.
constexpr size_t kMaxScaledImages = 24;
void ClearScaledImages();
size_t ScaledImageCount();

// The separate steps of the release at exit.
void ClearIconBitmaps();
void ClearHomeArt();
void ForgetIconIndexSnapshot();

// Empties the icon bitmaps, the scaled copies and the hover art and forgets the snapshot the
// index was built for (exit).
void ReleaseIconCaches();

// For tests: how many icons were decoded since start, and the index in use.
size_t IconDecodeCount();
const IconIndexMap& CurrentIconIndex();

}  // namespace lodestar
