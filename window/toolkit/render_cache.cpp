#include "window/toolkit/render_cache.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>

#include "window/content/worker_jobs.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/paint_thread.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {

std::uint64_t RowCachePaintNumber = 0;

namespace {

constexpr std::size_t kRenderCacheLimit = 600;
constexpr std::size_t kRowCacheKeep = 64;
// Device pixels a band of a large picture holds at least (see RenderForCache).
constexpr std::size_t kPixelsPerBand = 96 * 1024;

struct RowEntry {
    std::unique_ptr<QImage> image;
    std::uint64_t frameStamp = 0;
};

struct Caches {
    std::map<std::string, std::unique_ptr<QImage>> renders;
    std::map<std::string, RowEntry> rows;
    std::map<std::string, float> memo;
    std::string memoContentKey;
    bool memoFilled = false;
    std::multimap<int, std::function<void()>> releases;
};

Caches& State() {
    static Caches caches;
    return caches;
}

// Caches must go before the application object: fonts and images outliving it would be freed
// after the font database. The post routine covers an application that ends without the call.
void EnsurePostRoutine() {
    static std::atomic<bool> added{false};  // pictures are also drawn beside the paint thread
    if (!added.load(std::memory_order_acquire) && QCoreApplication::instance() &&
        !added.exchange(true)) {
        qAddPostRoutine(&ReleaseUiCaches);
    }
}

std::string StoredKey(const std::string& key, QSize size) {
    return key + "|" + std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Keeps a picture under its stored key (one there already stays). A full cache is emptied first,
// but only outside a draw job: the jobs of a batch may still draw what the cache holds.
void KeepRender(const std::string& stored, std::unique_ptr<QImage> image) {
    auto& renders = State().renders;
    if (!CurrentSideJob() && renders.size() > kRenderCacheLimit) renders.clear();
    KeptForWriting(renders, &renders).emplace(stored, std::move(image));
}

void PrepareCachePainter(QPainter& g, const QRectF& rect, QSize size) {
    SetRenderQuality(g);
    g.scale(rect.width() > 0 ? size.width() / rect.width() : 1.0,
            rect.height() > 0 ? size.height() / rect.height() : 1.0);
}

}  // namespace

QSize DeviceSizeOf(const QPainter& p, const QRectF& rect) {
    return DeviceSizeOf(p.worldTransform(), rect);
}

QSize DeviceSizeOf(const QTransform& t, const QRectF& rect) {
    const long w = std::lround(rect.width() * t.m11());
    const long h = std::lround(rect.height() * t.m22());
    return QSize(int(std::max(w, 1L)), int(std::max(h, 1L)));
}

const QImage* GetCachedRender(QPainter& p, const std::string& key, const QRectF& rect,
                              const CachePainter& painter,
                              const std::optional<ColorMatrix>& attributes) {
    EnsurePostRoutine();
    auto& renders = State().renders;
    const QSize size = DeviceSizeOf(p, rect);
    const std::string stored = StoredKey(key, size);
    if (auto* found = FindKept(renders, &renders, stored)) return found->get();
    // Emptied before the painter runs, so what it caches itself stays with the new picture.
    if (!CurrentSideJob() && renders.size() > kRenderCacheLimit) renders.clear();
    auto image = RenderForCache(p.worldTransform(), rect, painter);
    if (attributes) *image = ApplyColorMatrix(*image, *attributes);
    // The painter may itself have cached something under the same key.
    if (auto* found = FindKept(renders, &renders, stored)) return found->get();
    const QImage* result = image.get();
    KeepRender(stored, std::move(image));
    return result;
}

std::unique_ptr<QImage> RenderForCache(const QTransform& t, const QRectF& rect,
                                       const CachePainter& painter) {
    const QSize size = DeviceSizeOf(t, rect);
    auto image = std::make_unique<QImage>(NewBackBuffer(size.width(), size.height()));
    if (!painter) return image;
    const QRectF own(0, 0, rect.width(), rect.height());
    // A large picture is drawn in bands of rows side by side, each band by the whole painter
    // moved up by whole device rows: the bands together are the picture drawn at once, but for
    // a level of a colour channel here and there where a gradient or a scaled picture is shaded
    // from the moved coordinates. (Not while recording: a recording holds each operation once.)
    const int mostBands = std::min(int(SideBySideThreads()), size.height() / 32);
    const int bands =
        CurrentSideJob() || IsRecording()
            ? 1
            : std::min(int(std::size_t(size.width()) * std::size_t(size.height()) / kPixelsPerBand),
                       mostBands);
    if (bands <= 1) {
        QPainter g(image.get());
        PrepareCachePainter(g, rect, size);
        painter(g, own);
        return image;
    }
    RunDrawJobsSideBySide(std::size_t(bands), [&](std::size_t k) {
        if (k > 0) CurrentSideJob()->MarkRepeat();
        const int top = size.height() * int(k) / bands;
        const int bottom = size.height() * (int(k) + 1) / bands;
        QImage band(image->scanLine(top), image->width(), bottom - top, image->bytesPerLine(),
                    image->format());
        band.setDotsPerMeterX(image->dotsPerMeterX());  // the fonts' sizes
        band.setDotsPerMeterY(image->dotsPerMeterY());
        band.setDevicePixelRatio(image->devicePixelRatio());
        QPainter g(&band);
        g.translate(0, -top);
        PrepareCachePainter(g, rect, size);
        painter(g, own);
    });
    return image;
}

void StoreCachedRender(const QPainter& p, const std::string& key, const QRectF& rect,
                       std::unique_ptr<QImage> image) {
    StoreCachedRender(p.worldTransform(), key, rect, std::move(image));
}

void StoreCachedRender(const QTransform& t, const std::string& key, const QRectF& rect,
                       std::unique_ptr<QImage> image) {
    if (!image) return;
    EnsurePostRoutine();
    auto& renders = State().renders;
    const std::string stored = StoredKey(key, DeviceSizeOf(t, rect));
    if (FindKept(renders, &renders, stored)) return;
    KeepRender(stored, std::move(image));
}

void DrawCachedRender(QPainter& p, const std::string& key, const QRectF& rect,
                      const CachePainter& painter, const std::optional<ColorMatrix>& attributes) {
    const QImage* image = GetCachedRender(p, key, rect, painter, attributes);
    DrawImagePixelAligned(p, image, rect.topLeft());
}

namespace {

std::string GlowKey(const std::string& key, const QRectF& rect) {
    return key + "|" + HookContentCacheKey() + "|" +
           std::to_string(long(std::trunc(rect.width()))) + "x" +
           std::to_string(long(std::trunc(rect.height())));
}

}  // namespace

void DrawCachedRenders(QPainter& p, const std::vector<CachedRender>& renders) {
    if (IsRecording()) {  // a recording gets each painter's records in turn, on this thread
        for (const CachedRender& r : renders) {
            if (r.glowMargin >= 0) {
                DrawCachedGlow(p, r.key, r.rect, r.painter, r.glowMargin);
            } else {
                DrawImagePixelAligned(p, GetCachedRender(p, r.key, r.rect, r.painter),
                                      r.at.value_or(r.rect.topLeft()));
            }
        }
        return;
    }
    // What each picture is stored as: a glow's key and room as DrawCachedGlow has them.
    struct Stored {
        std::string key;
        QRectF rect;
        const QImage* image = nullptr;     // found in the cache, or rendered below
        std::unique_ptr<QImage> rendered;  // by this call, stored once all are drawn
        std::size_t sameAs = SIZE_MAX;     // an earlier entry of this call with the same picture
    };
    std::vector<Stored> stored(renders.size());
    std::vector<std::size_t> missing;
    auto& cache = State().renders;
    for (std::size_t i = 0; i < renders.size(); ++i) {
        const CachedRender& r = renders[i];
        Stored& s = stored[i];
        s.rect = r.glowMargin >= 0 ? GrowRect(r.rect, r.glowMargin) : r.rect;
        s.key =
            StoredKey(r.glowMargin >= 0 ? GlowKey(r.key, r.rect) : r.key, DeviceSizeOf(p, s.rect));
        for (std::size_t j = 0; j < i && s.sameAs == SIZE_MAX; ++j) {
            if (stored[j].key == s.key) s.sameAs = j;
        }
        if (s.sameAs != SIZE_MAX) continue;
        if (auto* found = FindKept(cache, &cache, s.key)) {
            s.image = found->get();
        } else {
            missing.push_back(i);
        }
    }
    const QTransform t = p.worldTransform();
    RunDrawJobsSideBySide(missing.size(), [&](std::size_t k) {
        const std::size_t i = missing[k];
        const CachedRender& r = renders[i];
        if (r.glowMargin >= 0) {
            const QRectF inner(r.glowMargin, r.glowMargin, r.rect.width(), r.rect.height());
            stored[i].rendered = RenderForCache(t, stored[i].rect, [&](QPainter& g, const QRectF&) {
                if (r.painter) r.painter(g, inner);
            });
        } else {
            stored[i].rendered = RenderForCache(t, stored[i].rect, r.painter);
        }
    });
    for (std::size_t i = 0; i < renders.size(); ++i) {
        const Stored& s = stored[i].sameAs != SIZE_MAX ? stored[stored[i].sameAs] : stored[i];
        const QImage* image = s.rendered ? s.rendered.get() : s.image;
        DrawImagePixelAligned(p, image, renders[i].at.value_or(s.rect.topLeft()));
    }
    for (std::size_t i : missing) KeepRender(stored[i].key, std::move(stored[i].rendered));
}

bool HasCachedRender(const QPainter& p, const std::string& key, const QRectF& rect) {
    return HasCachedRender(p.worldTransform(), key, rect);
}

bool HasCachedRender(const QTransform& t, const std::string& key, const QRectF& rect) {
    auto& renders = State().renders;
    return FindKept(renders, &renders, StoredKey(key, DeviceSizeOf(t, rect))) != nullptr;
}

bool HasCachedGlow(const QPainter& p, const std::string& key, const QRectF& rect, float margin) {
    return HasCachedRender(p, GlowKey(key, rect), GrowRect(rect, margin));
}

void DrawCachedGlow(QPainter& p, const std::string& key, const QRectF& rect,
                    const CachePainter& painter, float margin) {
    const QRectF grown = GrowRect(rect, margin);
    const std::string fullKey = GlowKey(key, rect);
    const QRectF inner(margin, margin, rect.width(), rect.height());
    const QImage* image = GetCachedRender(p, fullKey, grown, [&](QPainter& g, const QRectF&) {
        if (painter) painter(g, inner);
    });
    DrawImagePixelAligned(p, image, grown.topLeft());
}

void DrawCachedRow(QPainter& p, const std::string& key, const QRectF& rect,
                   const RowPainter& painter) {
    EnsurePostRoutine();
    const QSize size = DeviceSizeOf(p, rect);
    auto& rows = State().rows;
    std::string stored = StoredKey(key, size);
    RowEntry* entry = FindKept(rows, &rows, stored);
    if (!entry) entry = &KeptForWriting(rows, &rows)[stored];
    if (!entry->image) {
        entry->image = std::make_unique<QImage>(NewBackBuffer(size.width(), size.height()));
        QPainter g(entry->image.get());
        PrepareCachePainter(g, rect, size);
        g.translate(-rect.x(), -rect.y());
        if (painter) painter(g);
    }
    if (SideJob* job = CurrentSideJob()) {
        // A row of the shared cache is stamped once the batch has ended.
        job->Afterwards([stored = std::move(stored)] {
            auto& all = State().rows;
            if (auto it = all.find(stored); it != all.end())
                it->second.frameStamp = RowCachePaintNumber;
        });
    } else {
        entry->frameStamp = RowCachePaintNumber;
    }
    DrawImagePixelAligned(p, entry->image.get(), rect.topLeft());
}

void ClearRowCache() { State().rows.clear(); }

void PruneRowCache() {
    auto& rows = State().rows;
    if (rows.size() <= kRowCacheKeep) return;
    for (auto it = rows.begin(); it != rows.end();) {
        if (it->second.frameStamp + 1 < RowCachePaintNumber) {
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
}

float MemoFloatByKey(const std::string& key, const std::function<float()>& compute) {
    auto& s = State();
    const std::string contentKey = HookContentCacheKey();
    if (CurrentSideJob()) {
        // A draw job reads the memo but leaves it as it is.
        if (s.memoFilled && contentKey == s.memoContentKey) {
            if (auto it = s.memo.find(key); it != s.memo.end()) return it->second;
        }
        return compute ? compute() : 0.0f;
    }
    if (!s.memoFilled || contentKey != s.memoContentKey) {
        s.memo.clear();
        s.memoContentKey = contentKey;
        s.memoFilled = true;
    }
    if (auto it = s.memo.find(key); it != s.memo.end()) return it->second;
    const float v = compute ? compute() : 0.0f;
    s.memo.emplace(key, v);
    return v;
}

void RegisterUiCacheRelease(UiCacheStage stage, std::function<void()> release) {
    if (release) State().releases.emplace(int(stage), std::move(release));
}

void ReleaseUiCaches() {
    StopPaintThread();  // nothing draws with what is freed below
    auto& s = State();
    auto runStage = [&](UiCacheStage stage) {
        auto [first, last] = s.releases.equal_range(int(stage));
        for (auto it = first; it != last; ++it) it->second();
    };
    runStage(UiCacheStage::HotWidgets);
    runStage(UiCacheStage::HomeArt);
    runStage(UiCacheStage::Fonts);
    ClearFontCache();
    runStage(UiCacheStage::RenderCache);
    s.renders.clear();
    runStage(UiCacheStage::RowCache);
    s.rows.clear();
    runStage(UiCacheStage::IconBitmaps);
    runStage(UiCacheStage::ScaledImages);
    runStage(UiCacheStage::ScanlineTextures);
    ClearScanlineTextures();
    ClearBrightenedImages();
    runStage(UiCacheStage::Backdrop);
    ReleaseDisplayFamily();
    runStage(UiCacheStage::DisplayFamily);
    runStage(UiCacheStage::PrivateFonts);
    runStage(UiCacheStage::PinnedContent);
}

std::size_t RenderCacheSize() { return State().renders.size(); }

std::vector<std::string> RenderCacheKeys() {
    std::vector<std::string> keys;
    for (const auto& [k, v] : State().renders) keys.push_back(k);
    return keys;
}

bool RenderCacheHas(const std::string& storedKey) { return State().renders.count(storedKey) != 0; }

void ClearRenderCache() { State().renders.clear(); }

std::size_t RowCacheSize() { return State().rows.size(); }

bool RowCacheHas(const std::string& storedKey) { return State().rows.count(storedKey) != 0; }

std::size_t FloatMemoSize() { return State().memo.size(); }

}  // namespace lodestar
