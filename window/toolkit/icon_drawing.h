// Drawing pictures of the icon pack: pre-scaled copies, cover-cropped rounded pictures, cached
// portraits, and the calendar glyph of the top bar.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lodestar {

// The pre-scaled copies of DrawImageScaledCached, at most 24.
constexpr size_t kMaxScaledImages = 24;
void ClearScaledImages();
size_t ScaledImageCount();

// Draws the source part (sx, sy, sw, sh in source pixels) of bitmap scaled into dest (logical
// units) through a cache of copies pre-scaled to the device size (at most 24; a 25th empties
// the cache first), blitted at whole device pixels.
void DrawImageScaledCached(QPainter& p, const QImage* bitmap, const QRectF& dest, float sx,
                           float sy, float sw, float sh);

// One copy a paint will ask DrawImageScaledCached for: the source part (source pixels) of bitmap
// scaled into dest (logical units).
struct ScaledImageRequest {
    const QImage* bitmap;
    QRectF dest;
    QRectF source;
};
// For a paint about to draw a row of pictures: decodes the icons the references name side by
// side, each followed on its thread by the scaled copy place(image, index) gives for it (a
// request without a bitmap asks for none). place runs on worker threads: it must touch no cache.
// With more references than the cache keeps copies, the icons are only decoded.
void PreparePicturesAhead(
    const QPainter& p, const std::vector<std::string>& iconRefs,
    const std::function<ScaledImageRequest(const QImage& image, std::size_t index)>& place);

// The part of bitmap that covers rect: scaled to cover, centred across, placed vertically by
// anchorY (0 top, 0.5 middle, 1 bottom).
ScaledImageRequest CoverRequest(const QImage& bitmap, const QRectF& rect, float anchorY);
// The icon covers rect inside a clip rounded by radius: scaled to cover, centred across,
// placed vertically by anchorY (0 top, 0.5 middle, 1 bottom). False, and nothing drawn, when
// the pack has no such icon.
bool DrawImageCoverRounded(QPainter& p, std::string_view iconRef, const QRectF& rect, float radius,
                           float anchorY);

// The render cache key of DrawArt: it holds the whole fallback text, so two texts of the same
// length and first letter never share a render.
std::string ArtRenderKey(std::string_view iconRef, float radius, float iconSize,
                         const QString& fallbackText);

// A portrait (DrawPortrait) through the render cache, blitted at rect's position.
void DrawArt(QPainter& p, const QRectF& rect, float radius, std::string_view iconRef,
             float iconSize, const QString& fallbackText);

// The small calendar page of the top bar at (x, y) scaled by s, with the day of the month;
// active draws the header band gold.
void DrawCalendarGlyph(QPainter& p, float x, float y, float s, int day, bool active);

// Installs the icon, content key and scaled-image services into the toolkit's hooks, the
// render cache clear on a pack change, and this module's steps of ReleaseUiCaches.
void InstallContentToolkitHooks();

}  // namespace lodestar
