/*
 * Draws icon pictures from copies scaled once to device size, and also paints portraits through
 * the render cache and a calendar glyph. A draw turns the painter's scale into whole pixels,
 * builds a text key from the bitmap, source part and size, and blits the copy kept under that key,
 * making it first on a miss. PreparePicturesAhead fills the same cache before a paint: workers
 * scale, then the calling thread inserts. The keys hold bitmap addresses, so the copies must go
 * whenever the bitmaps are replaced.
 */
#include "window/toolkit/icon_drawing.h"

#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/content/icon_pack.h"
#include "window/content/worker_jobs.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/home_art.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {
namespace {

// Window thread only.
std::map<std::string, std::unique_ptr<QImage>>& ScaledImages() {
    static std::map<std::string, std::unique_ptr<QImage>> images;
    return images;
}

// One "%.1f" field, always with a "." whatever the locale.
void AppendOneDecimal(std::string& out, float value) {
    // Room for the widest float: a sign, 39 digits, the point and one decimal make 42 characters.
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                           std::chars_format::fixed, 1);
    out.append(buffer, r.ptr);
}

// The bitmap counts by its address, not its pixels: a new image at a freed address would match an
// old copy unless the cache was cleared. Source coordinates count to one decimal, so 10.01 and
// 10.04 give the same key.
std::string ScaledKey(const QImage* bitmap, float sx, float sy, float sw, float sh, int pw,
                      int ph) {
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(bitmap));
    std::string key = pointer;
    for (float v : {sx, sy, sw, sh}) {
        key.push_back(' ');
        AppendOneDecimal(key, v);
    }
    key += " " + std::to_string(pw) + " " + std::to_string(ph);
    return key;
}

// Rounds to the nearest pixel and keeps the result between 1 and 1048576, so a scaled image never
// has an empty side. A length of 33 at scale 1.5 is 49.5 and gives 50; a length of 0 gives 1.
int DevicePixels(double scale, double length) {
    const long n = std::lround(static_cast<float>(scale * length));
    return n < 1 ? 1 : static_cast<int>(n > 1 << 20 ? 1 << 20 : n);
}

}  // namespace

void ClearScaledImages() { ScaledImages().clear(); }
size_t ScaledImageCount() { return ScaledImages().size(); }

namespace {

// The source part of bitmap smooth-scaled (area-averaging) to pw x ph device pixels, premultiplied;
// transparent when it cannot be made. Touches no cache, so it may run on a worker thread.
std::unique_ptr<QImage> ScaleImagePart(const QImage& bitmap, float sx, float sy, float sw, float sh,
                                       int pw, int ph) {
    // The casts drop fractions, so a part starting at 10.7 starts at source pixel 10.
    const QRect source(static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sw),
                       static_cast<int>(sh));
    // A cut-out inside the bitmap is a view of its rows, not a copy: copying a large picture cost
    // more than scaling it. (At its own size the scaled image would be the view itself, so that
    // case copies.)
    const bool view = bitmap.depth() == 32 && !source.isEmpty() && bitmap.rect().contains(source) &&
                      source.size() != QSize(pw, ph);
    // With x = 10 and y = 3 the view starts 40 bytes into row 3; the four bytes a pixel are why it
    // needs a depth of 32. It keeps the bitmap's own row length, so the following rows line up,
    // and it owns no pixels, so the bitmap must stay alive until the scaling is done.
    const QImage part =
        view ? QImage(bitmap.constScanLine(source.y()) + source.x() * 4, source.width(),
                      source.height(), bitmap.bytesPerLine(), bitmap.format())
             : bitmap.copy(source);
    auto scaled = std::make_unique<QImage>(
        part.isNull() ? QImage()
                      : part.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The blank has the requested size, so a failure is kept like any other copy and not tried
    // again at every paint.
    if (scaled->isNull()) {
        *scaled = QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
        scaled->fill(Qt::transparent);
    }
    return scaled;
}

// Makes room for one more copy: a full cache is emptied, so it never holds more than 24.
void MakeRoomForScaledImage() {
    // Tested before the insert: with 23 copies held the new one becomes the 24th, with 24 held the
    // map is emptied and it becomes the first. During a side job the shared map is left alone.
    if (!CurrentSideJob() && ScaledImages().size() >= kMaxScaledImages) ScaledImages().clear();
}

}  // namespace

void DrawImageScaledCached(QPainter& p, const QImage* bitmap, const QRectF& dest, float sx,
                           float sy, float sw, float sh) {
    if (bitmap == nullptr || bitmap->isNull()) return;
    const QTransform& t = p.worldTransform();
    // Only the scale enters the size and the key, not the translation, so a picture that merely
    // moves reuses its copy. A dest of 100 x 40 at scale 1.5 gives 150 x 60.
    const int pw = DevicePixels(t.m11(), dest.width());
    const int ph = DevicePixels(t.m22(), dest.height());
    std::string key = ScaledKey(bitmap, sx, sy, sw, sh, pw, ph);
    auto& cache = ScaledImages();
    if (auto* found = FindKept(cache, &cache, key)) {
        DrawImagePixelAligned(p, found->get(), dest.topLeft());
        return;
    }
    // Scaled once with smooth filtering, the copy is then blitted 1:1.
    MakeRoomForScaledImage();
    // The slot is taken after room is made, since emptying the map later would destroy it.
    auto& slot = KeptForWriting(cache, &cache)[std::move(key)];
    slot = ScaleImagePart(*bitmap, sx, sy, sw, sh, pw, ph);
    DrawImagePixelAligned(p, slot.get(), dest.topLeft());
}

void PreparePicturesAhead(
    const QPainter& p, const std::vector<std::string>& iconRefs,
    const std::function<ScaledImageRequest(const QImage& image, std::size_t index)>& place) {
    // Copies beyond what the cache keeps would only push out the first ones.
    if (iconRefs.size() > kMaxScaledImages) {
        DecodeIconsAhead(iconRefs);
        return;
    }
    // A copy of the transform, so the workers need not touch the painter.
    const QTransform t = p.worldTransform();
    struct Copy {
        std::string key;
        std::unique_ptr<QImage> image;
    };
    // Sized in full before the batch: each call writes only the element of its own index, so no
    // lock is needed and nothing moves meanwhile.
    std::vector<Copy> copies(iconRefs.size());
    // Each picture is scaled on the thread that decoded it, as soon as it is decoded. The cache
    // of copies is only read until the batch ends.
    DecodeIconsAhead(iconRefs, [&](std::size_t i, const QImage& image) {
        const ScaledImageRequest r = place(image, i);
        if (r.bitmap == nullptr || r.bitmap->isNull()) return;
        const int pw = DevicePixels(t.m11(), r.dest.width());
        const int ph = DevicePixels(t.m22(), r.dest.height());
        const float sx = float(r.source.x()), sy = float(r.source.y());
        const float sw = float(r.source.width()), sh = float(r.source.height());
        std::string key = ScaledKey(r.bitmap, sx, sy, sw, sh, pw, ph);
        // A copy already kept leaves its element without an image, which the loops below pass
        // over.
        if (FindKept(ScaledImages(), &ScaledImages(), key)) return;
        copies[i] = {std::move(key), ScaleImagePart(*r.bitmap, sx, sy, sw, sh, pw, ph)};
    });
    std::size_t made = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!copies[i].image) continue;
        // Two references placing one picture alike make one copy.
        const bool twin = std::any_of(copies.begin(), copies.begin() + std::ptrdiff_t(i),
                                      [&](const Copy& c) { return c.key == copies[i].key; });
        // Only the image is dropped. The key stays, so three equal requests still count as one:
        // the second and third both match the first.
        if (twin) {
            copies[i].image.reset();
        } else {
            ++made;
        }
    }
    // Room for all of them at once, so none pushes out another of the same paint.
    auto& cache = ScaledImages();
    // With 20 copies kept and 5 made the total of 25 empties the cache first; with 19 kept all 24
    // stay. The early return above limits made to 24, so the new copies fit after a clear.
    if (!CurrentSideJob() && cache.size() + made > kMaxScaledImages) cache.clear();
    auto& target = KeptForWriting(cache, &cache);
    for (Copy& c : copies) {
        if (c.image) target[std::move(c.key)] = std::move(c.image);
    }
}

// The result points at bitmap without owning it, and both bitmap sides must be non-zero because
// they are divisors. For a 400 x 200 bitmap and a 100 x 100 rect, s is max(0.5, 0.25) = 0.5, the
// part is 200 x 200 and starts at (100, 0). The larger factor is needed: the smaller would ask for
// a part taller than the bitmap.
ScaledImageRequest CoverRequest(const QImage& bitmap, const QRectF& rect, float anchorY) {
    const float w = static_cast<float>(bitmap.width());
    const float h = static_cast<float>(bitmap.height());
    const float rw = static_cast<float>(rect.width());
    const float rh = static_cast<float>(rect.height());
    const float s = std::max(rh / h, rw / w);
    const float sw = rw / s;
    const float sh = rh / s;
    return ScaledImageRequest{&bitmap, rect, QRectF((w - sw) * 0.5f, (h - sh) * anchorY, sw, sh)};
}

bool DrawImageCoverRounded(QPainter& p, std::string_view iconRef, const QRectF& rect, float radius,
                           float anchorY) {
    const QImage* bitmap = GetIconBitmap(iconRef);
    if (bitmap == nullptr) return false;
    p.save();
    QPainterPath clip;
    AddRoundedRectPath(clip, rect, radius, radius, radius, radius);
    // Intersecting keeps the caller's own clip in force; the restore below removes the rounding
    // again.
    p.setClipPath(clip, Qt::IntersectClip);
    const ScaledImageRequest r = CoverRequest(*bitmap, rect, anchorY);
    DrawImageScaledCached(p, bitmap, rect, float(r.source.x()), float(r.source.y()),
                          float(r.source.width()), float(r.source.height()));
    p.restore();
    return true;
}

std::string ArtRenderKey(std::string_view iconRef, float radius, float iconSize,
                         const QString& fallbackText) {
    const std::string name = IconNameFromRef(iconRef);
    // The length before the name keeps a "|" inside it from being taken for a separator. Name
    // "hero", radius 8.6, size 40 and text "Bo" give "art|4:hero|8|40|2|66|Bo". Radius and size
    // count as whole numbers, and an empty text writes 0 because it has no first character to
    // read.
    return "art|" + std::to_string(name.size()) + ":" + name + "|" +
           std::to_string(static_cast<long long>(radius)) + "|" +
           std::to_string(static_cast<long long>(iconSize)) + "|" +
           std::to_string(fallbackText.size()) + "|" +
           std::to_string(fallbackText.isEmpty() ? 0 : fallbackText.at(0).unicode()) + "|" +
           fallbackText.toStdString();
}

// The painting function uses the painter and rectangle handed to it, not p and rect. Anything new
// that changes the portrait must also enter ArtRenderKey, or an older render could be shown for
// it.
void DrawArt(QPainter& p, const QRectF& rect, float radius, std::string_view iconRef,
             float iconSize, const QString& fallbackText) {
    const std::string ref(iconRef);
    const QImage* bitmap =
        GetCachedRender(p, ArtRenderKey(iconRef, radius, iconSize, fallbackText), rect,
                        [&](QPainter& g, const QRectF& r) {
                            DrawPortrait(g, r, radius, ref, iconSize, fallbackText);
                        });
    DrawImagePixelAligned(p, bitmap, rect.topLeft());
}

// Laid out in units of s from (x, y): the body spans 4 to 36 across and 7 to 36 down. The header
// band ends at 16, where the number's box begins. The order matters, as the band covers the body
// and the rings, from 3 to 12, cover both. Outline widths do not grow with s.
void DrawCalendarGlyph(QPainter& p, float x, float y, float s, int day, bool active) {
    const QRectF body(x + 4 * s, y + 7 * s, 32 * s, 29 * s);
    FillRoundRect(p, body, 6 * s, Palette.Text);
    StrokeRoundedRect(p, body, 6 * s, 0xFF0B3160, 1.2f);
    QPainterPath header;
    AddRoundedRectPath(header, QRectF(x + 4 * s, y + 7 * s, 32 * s, 9 * s), 6 * s, 6 * s, 0, 0);
    p.fillPath(header, ToQColor(active ? Palette.Gold : Palette.Accent));
    for (float ringX : {x + 11 * s, x + 25 * s}) {
        const QRectF ring(ringX, y + 3 * s, 4 * s, 9 * s);
        FillRoundRect(p, ring, 2 * s, Palette.Gold);
        StrokeRoundedRect(p, ring, 2 * s, Palette.Navy, 1.0f);
    }
    const QFont* font = GetFont(QStringLiteral("Arial Black"), 14.6f * s, FontRegular);
    DrawStringInRect(p, QString::number(day), *font, QRectF(x + 4 * s, y + 16 * s, 32 * s, 20 * s),
                     0xFF0B3160, kCentredLine);
}

void InstallContentToolkitHooks() {
    ToolkitHooks& hooks = Hooks();
    hooks.getIconBitmap = [](const std::string& ref) { return GetIconBitmap(ref); };
    hooks.iconNameFromRef = [](const std::string& ref) { return IconNameFromRef(ref); };
    hooks.contentCacheKey = [] { return ContentCacheKey(); };
    hooks.drawImageScaledCached = [](QPainter& p, const QImage& source, const QRectF& dest,
                                     const QRectF& src) {
        DrawImageScaledCached(p, &source, dest, static_cast<float>(src.x()),
                              static_cast<float>(src.y()), static_cast<float>(src.width()),
                              static_cast<float>(src.height()));
    };
    // Render keys hold icon names and copy keys hold addresses, neither of which tells one pack's
    // pictures from another's, so both caches are emptied.
    SetIconPackChangedHook([] {
        ClearRenderCache();
        ClearScaledImages();
    });
    RegisterUiCacheRelease(UiCacheStage::HomeArt, ClearHomeArt);
    // This release goes together with the one for ScaledImages: copies kept after their bitmaps
    // are freed would stay under addresses that new bitmaps can take.
    RegisterUiCacheRelease(UiCacheStage::IconBitmaps, ClearIconBitmaps);
    RegisterUiCacheRelease(UiCacheStage::ScaledImages, ClearScaledImages);
    RegisterUiCacheRelease(UiCacheStage::DisplayFamily, ForgetIconIndexSnapshot);
    RegisterUiCacheRelease(UiCacheStage::PinnedContent, ClearPinnedContent);
}

}  // namespace lodestar
