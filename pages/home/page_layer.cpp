#include "pages/home/page_layer.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "window/content/content.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"

namespace lodestar {
namespace {

struct PageLayer {
    ContentPtr content;  // the snapshot it was drawn from, compared by identity
    std::string key;
    qreal scaleX = 0;
    qreal scaleY = 0;
    float height = 0;  // the whole page's
    float top = 0;     // the part of the page the picture holds, in page units
    float bottom = 0;
    std::string marker;  // stored key of the render cache entry that marks it alive
    QImage image;
    std::vector<HitRegion> regions;
};

std::array<PageLayer, 3>& Layers() {
    static std::array<PageLayer, 3> layers;
    return layers;
}

// A picture rendered after a scroll holds this much above and below the part on screen, so
// that scrolling on a little uses it as it is. A new picture holds only what shows.
constexpr float kScrollMargin = 400;

// The part of the page a layer being rendered holds; empty (bottom <= top) at other times.
PageBand g_rendering{0, 0};

// Whether the layer was drawn for this content, key and scale, and is still alive.
bool SameView(const PageLayer& layer, const QPainter& g, const std::string& key) {
    const QTransform t = g.worldTransform();
    return !layer.image.isNull() && layer.content == PinnedContent() && layer.key == key &&
           layer.scaleX == t.m11() && layer.scaleY == t.m22() && RenderCacheHas(layer.marker);
}

bool Covers(const PageLayer& layer, const PageBand& band) {
    return (layer.top <= band.top || layer.top == 0) &&
           (layer.bottom >= band.bottom || layer.bottom == layer.height);
}

// The band on screen once the frame has settled the scroll: a scroll past the page's end is
// lowered to the end and painted again, so the picture is made for the end right away.
PageBand SettledBand(float height) {
    PageBand band = VisiblePageBand;
    const float span = band.bottom - band.top;
    // The band starts below the top bar, 60 units under the scroll offset.
    const float end = std::max(height, span + 60);
    if (band.bottom > end) {
        band.bottom = end;
        band.top = end - span;
    }
    return band;
}

void Render(QPainter& g, PageLayer& layer, const std::string& key, float height,
            const PageBand& band, float margin, const std::function<void(QPainter&)>& paint) {
    const QTransform t = g.worldTransform();
    // Only the page on screen keeps a picture.
    ClearPageLayers();
    layer.content = PinnedContent();
    layer.key = key;
    layer.scaleX = t.m11();
    layer.scaleY = t.m22();
    layer.height = height;
    // The top goes on a device pixel row at the band's scroll, so that the picture lands on the
    // very pixels a direct paint would use, whatever the scale and scroll.
    const double dy = t.dy() + double(VisiblePageBand.top - band.top) * t.m22();
    const double row = std::floor(double(std::max(band.top - margin, 0.0f)) * t.m22() + dy + 1e-6);
    layer.top = float((row - dy) / t.m22());
    layer.bottom = std::max(std::min(band.bottom + margin, height), layer.top + 1);
    const QRectF span(0, layer.top, 1280, layer.bottom - layer.top);
    const QSize size = DeviceSizeOf(g, span);
    layer.image = NewBackBuffer(size.width(), size.height());
    HitLayer& page = HitLayerOf(Layer::Page);
    const std::size_t before = page.size();
    {
        QPainter lp(&layer.image);
        SetRenderQuality(lp);
        lp.setWorldTransform(QTransform::fromTranslate(0, -layer.top) *
                             QTransform::fromScale(t.m11(), t.m22()));
        // The whole page is painted, so every region is registered; the clip keeps the
        // drawing to the part the picture holds, and the page leaves out what lies beyond it.
        lp.setClipRect(span);
        g_rendering = PageBand{layer.top, layer.bottom};
        paint(lp);
        g_rendering = PageBand{0, 0};
    }
    layer.regions.assign(page.begin() + std::ptrdiff_t(before), page.end());
    // A one-pixel entry whose absence tells that the render cache was emptied since; there is
    // only one picture, so one entry serves.
    const std::string name = "page-layer";
    const QRectF dot(0, 0, 1, 1);
    GetCachedRender(g, name, dot, {});
    const QSize dotSize = DeviceSizeOf(g, dot);
    layer.marker =
        name + "|" + std::to_string(dotSize.width()) + "x" + std::to_string(dotSize.height());
}

}  // namespace

float DrawPageLayer(QPainter& g, PageLayerSlot slot, const std::string& key,
                    const std::function<float()>& height,
                    const std::function<void(QPainter&)>& paint) {
    if (IsRecording()) {
        const float h = height();
        paint(g);
        return h;
    }
    static const bool released = [] {
        RegisterUiCacheRelease(UiCacheStage::RenderCache, ClearPageLayers);
        return true;
    }();
    (void)released;
    PageLayer& layer = Layers()[std::size_t(slot)];
    const bool sameView = SameView(layer, g, key);
    if (sameView && Covers(layer, VisiblePageBand)) {
        for (const HitRegion& r : layer.regions) {
            AddLayerRegion(Layer::Page, r.rect, r.onClick, r.clickable);
        }
    } else {
        const float h = height();
        Render(g, layer, key, h, SettledBand(h), sameView ? kScrollMargin : 0, paint);
    }
    DrawImagePixelAligned(g, &layer.image, QPointF(0, layer.top));
    return layer.height;
}

void ClearPageLayers() {
    for (PageLayer& layer : Layers()) layer = PageLayer{};
}

bool OutsidePageLayer(const QRectF& rect) {
    return g_rendering.bottom > g_rendering.top &&
           (rect.bottom() <= g_rendering.top || rect.top() >= g_rendering.bottom);
}

}  // namespace lodestar
