// The window's render caches and their release at exit.
//
// An expensive element (gradients, glows, outlined display text, scaled pictures) is drawn once
// into an off-screen image at its exact device size and then blitted pixel for pixel. Keys carry
// the device size ("key|WxH"), so a scale change renders anew instead of resampling.
//
// Index:
//   CachePainter, RowPainter        what the caches call on a miss
//   DeviceSizeOf                    device pixel size of a logical rect under the painter
//   GetCachedRender, DrawCachedRender, DrawCachedGlow, HasCachedRender, HasCachedGlow
//                                   the keyed render cache
//                                   (600 entries)
//   DrawCachedRow, RowCachePaintNumber, PruneRowCache    the row cache of long lists
//   MemoFloatByKey                  floats memoised per content key
//   UiCacheStage, RegisterUiCacheRelease, ReleaseUiCaches   freeing every cache at exit
//   RenderCacheSize, RenderCacheKeys, ...                inspection for tests
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/toolkit/painter.h"

namespace lodestar {

// Draws one element into the rectangle it is given (logical units).
using CachePainter = std::function<void(QPainter& p, const QRectF& rect)>;
// Draws one list row at its own page coordinates.
using RowPainter = std::function<void(QPainter& p)>;

// width = max(nearest(rect.width * m11), 1), height likewise with m22 of the world transform.
QSize DeviceSizeOf(const QPainter& p, const QRectF& rect);
QSize DeviceSizeOf(const QTransform& t, const QRectF& rect);

// The cached render of the element at rect's device size (stored as key|WxH), painted on a
// miss; with a colour matrix, the painted image is passed once through it. The image stays owned
// by the cache and is valid until the next call that may clear it, so draw it at once.
const QImage* GetCachedRender(QPainter& p, const std::string& key, const QRectF& rect,
                              const CachePainter& painter,
                              const std::optional<ColorMatrix>& attributes = std::nullopt);
// GetCachedRender, then DrawImagePixelAligned at rect's top-left.
void DrawCachedRender(QPainter& p, const std::string& key, const QRectF& rect,
                      const CachePainter& painter,
                      const std::optional<ColorMatrix>& attributes = std::nullopt);
// A cached render with margin room around rect for a glow; the key also carries the content
// key and the truncated size, and the painter receives (margin, margin, width, height).
void DrawCachedGlow(QPainter& p, const std::string& key, const QRectF& rect,
                    const CachePainter& painter, float margin);
// One picture for DrawCachedRenders: what DrawCachedRender takes, or with a margin of 0 or more
// what DrawCachedGlow takes; drawn at `at` when given, else at its rect's top-left.
struct CachedRender {
    std::string key;
    QRectF rect;
    CachePainter painter;
    float glowMargin = -1;
    std::optional<QPointF> at = std::nullopt;
};
// Draws each picture in turn as DrawCachedRender or DrawCachedGlow would; those the cache lacks
// are rendered side by side first (so a painter may run on another thread, and must only draw).
void DrawCachedRenders(QPainter& p, const std::vector<CachedRender>& renders);
// A new picture of rect at the device size t gives it, painted as GetCachedRender paints one on a
// miss (the painter gets the picture's own rect), for StoreCachedRender. Touches no cache itself.
// A large one is painted in bands of rows side by side (outside draw jobs and recordings), so
// the painter may run on other threads and several times, and must only draw.
std::unique_ptr<QImage> RenderForCache(const QTransform& t, const QRectF& rect,
                                       const CachePainter& painter);
// Keeps a render made ahead of the paint that draws it (at rect's device size under p) under
// key, for GetCachedRender to find; one already there is kept instead.
void StoreCachedRender(const QPainter& p, const std::string& key, const QRectF& rect,
                       std::unique_ptr<QImage> image);
void StoreCachedRender(const QTransform& t, const std::string& key, const QRectF& rect,
                       std::unique_ptr<QImage> image);
// Whether GetCachedRender with this key and rect would find its render.
bool HasCachedRender(const QPainter& p, const std::string& key, const QRectF& rect);
bool HasCachedRender(const QTransform& t, const std::string& key, const QRectF& rect);
// Whether DrawCachedGlow with these arguments would find its render.
bool HasCachedGlow(const QPainter& p, const std::string& key, const QRectF& rect, float margin);

// The paint counter of the page that uses the row cache; that page advances it once per paint.
extern std::uint64_t RowCachePaintNumber;
// Draws a row from the row cache (rendered at its page coordinates on a miss).
void DrawCachedRow(QPainter& p, const std::string& key, const QRectF& rect,
                   const RowPainter& painter);
// Empties the row cache (when the content snapshot changed).
void ClearRowCache();
// With more than 64 entries, removes those not used in this paint or the one before.
void PruneRowCache();

// A float per key computed once; the memo empties when the content key changes.
float MemoFloatByKey(const std::string& key, const std::function<float()>& compute);

// The steps of ReleaseUiCaches, run in this order. Engineers of the other caches register the
// function that frees theirs; the toolkit's own stages are built in.
enum class UiCacheStage : int {
    HotWidgets = 1,        // destroy all hot widgets
    HomeArt = 2,           // the cache of GetHomeArt
    Fonts = 3,             // built in: the font cache
    RenderCache = 4,       // built in
    RowCache = 5,          // built in
    IconBitmaps = 6,       // the cache of GetIconBitmap
    ScaledImages = 7,      // the cache of DrawImageScaledCached
    ScanlineTextures = 8,  // built in (and the brightened images of DrawImageAlpha)
    Backdrop = 9,          // BackdropBitmap
    DisplayFamily = 10,    // built in: the display face; register IconIndexSnapshot here
    PrivateFonts = 11,     // built in: the private font bytes
    PinnedContent = 12,    // release PinnedContent
};
// Adds a function that frees one cache at its stage (several per stage run in order added).
// A release function must be safe to run more than once: an explicit ReleaseUiCaches is followed
// by the application's post routine, which runs the stages again.
void RegisterUiCacheRelease(UiCacheStage stage, std::function<void()> release);
// Frees every cached render, image, font and texture, in stage order; called once at exit,
// before the application object goes away (it also runs as the application's post routine).
void ReleaseUiCaches();

// Inspection (tests, diagnostics).
std::size_t RenderCacheSize();
std::vector<std::string> RenderCacheKeys();
bool RenderCacheHas(const std::string& storedKey);
// Empties the render cache (RebuildIconIndex does this when the icon pack changes).
void ClearRenderCache();
std::size_t RowCacheSize();
bool RowCacheHas(const std::string& storedKey);
std::size_t FloatMemoSize();

}  // namespace lodestar
