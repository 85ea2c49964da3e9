#include "window/toolkit/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "window/content/worker_jobs.h"
#include "window/toolkit/program_resources.h"

namespace lodestar {

namespace {

// The faces built into the program (copied from the Debian font packages at build time).
const char* const kEmbeddedFaces[] = {
    ":/lodestar/fonts/OpenSans-Regular.ttf",   ":/lodestar/fonts/OpenSans-Bold.ttf",
    ":/lodestar/fonts/OpenSans-ExtraBold.ttf", ":/lodestar/fonts/Inconsolata.otf",
    ":/lodestar/fonts/NotoSans-Regular.ttf",   ":/lodestar/fonts/NotoSans-Bold.ttf",
    ":/lodestar/fonts/DejaVuSans.ttf",         ":/lodestar/fonts/DejaVuSans-Bold.ttf",
};

const QString kGenericSans = QStringLiteral("DejaVu Sans");

struct FontCache {
    std::map<FontKey, std::unique_ptr<QFont>> fonts;
    std::unordered_map<const QFont*, QString> requested;
};

// The window's fonts. A draw job running on another thread has fonts of that thread's own: Qt's
// font objects hold their engines per thread and may not be shared between threads that draw.
// A helper's set lives as long as the helper (never freed: helpers stay to the end).
FontCache& Cache() {
    static FontCache cache;
    if (CurrentSideJob()) {
        thread_local FontCache* own = new FontCache;
        return *own;
    }
    return cache;
}

struct DisplayState {
    std::unique_ptr<DisplayFace> face;
    QByteArray bytes;  // the private font's bytes, kept while the face lives
};

DisplayState& Display() {
    static DisplayState state;
    return state;
}

// Pixel size at which the raw display face is read; outlines are scaled from it.
constexpr float kRawPixelSize = 256.0f;

}  // namespace

bool FontKey::operator<(const FontKey& o) const {
    // QString's operator< compares UTF-16 code units, case-sensitively.
    if (family != o.family) return family < o.family;
    if (emSize != o.emSize) return emSize < o.emSize;
    return style < o.style;
}

void EnsureToolkitFonts() {
    // Asked for from every thread that draws; the faces are added once.
    static std::once_flag added;
    if (!QGuiApplication::instance()) return;
    std::call_once(added, [] {
        for (const char* path : kEmbeddedFaces)
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    });
}

MappedFace MapFontFamily(const QString& family, int style) {
    const bool bold = (style & FontBold) != 0;
    MappedFace face;
    if (family == QLatin1String("Trebuchet MS")) {
        face = {QStringLiteral("Open Sans"), bold ? QFont::Bold : QFont::Normal, false};
    } else if (family == QLatin1String("Arial Black")) {
        face = {QStringLiteral("Open Sans"), QFont::ExtraBold, false};
    } else if (family == QLatin1String("Consolas")) {
        face = {QStringLiteral("Inconsolata"), bold ? QFont::Bold : QFont::Normal, false};
    } else if (family == QLatin1String("Segoe UI")) {
        face = {QStringLiteral("Noto Sans"), bold ? QFont::Bold : QFont::Normal, false};
    } else {
        EnsureToolkitFonts();
        const bool known = QGuiApplication::instance() && QFontDatabase::hasFamily(family);
        face = {known ? family : kGenericSans, bold ? QFont::Bold : QFont::Normal, false};
    }
    return face;
}

QPaintDevice* TextReferenceDevice() {
    // At 72 dpi a point is a pixel, so a font's point size is its em size in logical units.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

const QFont* GetFont(const QString& family, float emSize, int style) {
    EnsureToolkitFonts();
    auto& cache = Cache();
    FontKey key{family, emSize, style};
    auto it = cache.fonts.find(key);
    if (it != cache.fonts.end()) return it->second.get();
    const MappedFace face = MapFontFamily(family, style);
    QFont font(face.family);
    font.setFamilies({face.family, kGenericSans});
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(face.weight);
    // The other style bits as the classic FontStyle has them: 2 italic, 4 underline, 8 strikeout.
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    font.setStrikeOut((style & 8) != 0);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    font.setPointSizeF(emSize > 0 ? emSize : 0.01);
    auto owned = std::make_unique<QFont>(QFont(font, TextReferenceDevice()));
    const QFont* result = owned.get();
    cache.requested[result] = family;
    cache.fonts.emplace(std::move(key), std::move(owned));
    return result;
}

const QFont* ArialBlackFont(float emSize) {
    return GetFont(QStringLiteral("Arial Black"), emSize, FontRegular);
}

const QFont* TrebuchetFont(float emSize, bool bold) {
    return GetFont(QStringLiteral("Trebuchet MS"), emSize, bold ? FontBold : FontRegular);
}

float FontEmSize(const QFont& font) { return float(font.pointSizeF()); }

QString FontRequestedFamily(const QFont& font) {
    const auto& requested = Cache().requested;
    auto it = requested.find(&font);
    return it != requested.end() ? it->second : font.family();
}

std::size_t FontCacheSize() { return Cache().fonts.size(); }

void ClearFontCache() {
    Cache().requested.clear();
    Cache().fonts.clear();
}

QFont DeviceFont(const QPainter& p, const QFont& font) {
    const QPaintDevice* device = p.device();
    const int dpi = device ? device->logicalDpiY() : 72;
    if (dpi == 72 || dpi <= 0) return font;
    QFont f(font);
    f.setPointSizeF(font.pointSizeF() * 72.0 / dpi);
    return f;
}

// What the face keeps of a glyph: its outline and ink bounds at the raw pixel size.
struct DisplayFace::Glyph {
    QPainterPath path;
    QRectF bounds;
};

struct DisplayFace::StrokeKey {
    quint32 glyph;
    float em;
    float width;
    float deviceScale;
    bool operator<(const StrokeKey& o) const {
        return std::tie(glyph, em, width, deviceScale) <
               std::tie(o.glyph, o.em, o.width, o.deviceScale);
    }
};

struct DisplayFace::MaskKey {
    quint32 glyph;
    float em, strokeWidth, scaleX, scaleY, fractionX, fractionY;
    quint32 color;
    bool operator<(const MaskKey& o) const {
        return std::tie(glyph, em, strokeWidth, scaleX, scaleY, fractionX, fractionY, color) <
               std::tie(o.glyph, o.em, o.strokeWidth, o.scaleX, o.scaleY, o.fractionX, o.fractionY,
                        o.color);
    }
};

struct DisplayFace::Caches {
    std::mutex mutex;
    std::unordered_map<quint32, Glyph> glyphs;
    std::map<StrokeKey, QPainterPath> strokes;
    std::map<MaskKey, std::shared_ptr<const GlyphMask>> masks;
    std::size_t maskBytes = 0;
};

namespace {
// Stroked glyphs kept at most (a few pages' lettering at two scales); the set starts again when
// full.
constexpr std::size_t kMaxStrokes = 4096;
// Bytes of glyph masks kept at most (a few pages' headlines at two scales).
constexpr std::size_t kMaxMaskBytes = 32u << 20;
}  // namespace

DisplayFace::DisplayFace(QRawFont raw)
    : raw_(std::move(raw)), unitsPixelSize_(kRawPixelSize), caches_(std::make_unique<Caches>()) {}

DisplayFace::~DisplayFace() = default;

float DisplayFace::Ascent(float em) const {
    std::lock_guard lock(caches_->mutex);
    return float(raw_.ascent()) * em / unitsPixelSize_;
}

float DisplayFace::Descent(float em) const {
    std::lock_guard lock(caches_->mutex);
    return float(raw_.descent()) * em / unitsPixelSize_;
}

float DisplayFace::LineSpacing(float em) const {
    std::lock_guard lock(caches_->mutex);
    return float(raw_.ascent() + raw_.descent() + raw_.leading()) * em / unitsPixelSize_;
}

float DisplayFace::Advance(QStringView text, float em) const {
    if (text.isEmpty()) return 0;
    const QString s = text.toString();
    std::lock_guard lock(caches_->mutex);  // the raw font is shared by every drawing thread
    const QList<quint32> glyphs = raw_.glyphIndexesForString(s);
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    double total = 0;
    for (const QPointF& a : advances) total += a.x();
    return float(total) * em / unitsPixelSize_;
}

const DisplayFace::Glyph& DisplayFace::GlyphOf(quint32 glyph) const {
    std::lock_guard lock(caches_->mutex);
    auto it = caches_->glyphs.find(glyph);
    if (it == caches_->glyphs.end()) {
        Glyph g;
        g.path = raw_.pathForGlyph(glyph);
        // Contours of a glyph may overlap (faces made from variable ones): they add up.
        g.path.setFillRule(Qt::WindingFill);
        if (!g.path.isEmpty()) g.bounds = g.path.boundingRect();
        it = caches_->glyphs.emplace(glyph, std::move(g)).first;
    }
    return it->second;  // nodes of the map stay put while others are added
}

float DisplayFace::LayOut(QStringView text, float em, QPointF origin,
                          std::vector<DisplayGlyph>& out) const {
    if (text.isEmpty()) return 0;
    const QString s = text.toString();
    std::unique_lock lock(caches_->mutex);
    const QList<quint32> glyphs = raw_.glyphIndexesForString(s);
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    lock.unlock();
    const double scale = em / unitsPixelSize_;
    double pen = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        out.push_back({glyphs[i], QPointF(origin.x() + pen, origin.y())});
        if (i < advances.size()) pen += advances[i].x() * scale;
    }
    return float(pen);
}

QPainterPath DisplayFace::GlyphPath(quint32 glyph, float em, QPointF origin) const {
    const Glyph& g = GlyphOf(glyph);
    if (g.path.isEmpty()) return {};
    const double scale = em / unitsPixelSize_;
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(scale, scale);
    return t.map(g.path);
}

QRectF DisplayFace::GlyphBounds(quint32 glyph, float em) const {
    const QRectF& r = GlyphOf(glyph).bounds;
    const double scale = em / unitsPixelSize_;
    return QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
}

QPainterPath DisplayFace::GlyphWithStroke(quint32 glyph, float em, float width,
                                          float deviceScale) const {
    const StrokeKey key{glyph, em, width, deviceScale};
    {
        std::lock_guard lock(caches_->mutex);
        auto it = caches_->strokes.find(key);
        if (it != caches_->strokes.end()) return it->second;
    }
    // Stroked at the device's size, where the stroker's curve tolerance is a quarter pixel as
    // in the raster engine's own strokes, then brought back to logical units. The union with the
    // glyph has none of the stroke's overlapping loops, which make the raster engine's fill of a
    // raw stroke several times slower.
    const QPainterPath outline = GlyphPath(glyph, em * deviceScale, QPointF());
    QPainterPath grown;
    if (!outline.isEmpty()) {
        QPainterPathStroker stroker;
        stroker.setWidth(width * deviceScale);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setMiterLimit(10.0);
        grown = QTransform::fromScale(1.0 / deviceScale, 1.0 / deviceScale)
                    .map(stroker.createStroke(outline).united(outline));
        grown.setFillRule(Qt::WindingFill);
    }
    std::lock_guard lock(caches_->mutex);
    if (caches_->strokes.size() >= kMaxStrokes) caches_->strokes.clear();
    return caches_->strokes.emplace(key, std::move(grown)).first->second;
}

std::shared_ptr<const GlyphMask> DisplayFace::GlyphMaskAt(quint32 glyph, float em,
                                                          float strokeWidth, float scaleX,
                                                          float scaleY, QPointF fraction,
                                                          quint32 color) const {
    const MaskKey key{
        glyph, em, strokeWidth, scaleX, scaleY, float(fraction.x()), float(fraction.y()), color};
    {
        std::lock_guard lock(caches_->mutex);
        auto it = caches_->masks.find(key);
        if (it != caches_->masks.end()) return it->second;
    }
    const QPainterPath logical =
        strokeWidth > 0 ? GlyphWithStroke(glyph, em, strokeWidth, std::max(scaleX, scaleY))
                        : GlyphPath(glyph, em, QPointF());
    const QPainterPath device =
        QTransform(scaleX, 0, 0, scaleY, key.fractionX, key.fractionY).map(logical);
    auto mask = std::make_shared<GlyphMask>();
    const QRect area = device.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    mask->offset = area.topLeft();
    mask->image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    mask->image.fill(0);
    if (!device.isEmpty()) {
        QPainter g(&mask->image);
        g.setRenderHint(QPainter::Antialiasing, true);
        g.translate(-area.left(), -area.top());
        g.fillPath(device, QBrush(QColor::fromRgba(color)));
    }
    const std::size_t bytes = std::size_t(mask->image.sizeInBytes());
    std::lock_guard lock(caches_->mutex);
    if (caches_->maskBytes + bytes > kMaxMaskBytes) {
        caches_->masks.clear();
        caches_->maskBytes = 0;
    }
    auto [it, added] = caches_->masks.emplace(key, std::move(mask));
    if (added) caches_->maskBytes += bytes;
    return it->second;
}

const DisplayFace* DisplayFamily() { return Display().face.get(); }

bool LoadDisplayFont(const QByteArray& fontBytes) {
    if (fontBytes.isEmpty()) return false;
    QRawFont raw(fontBytes, kRawPixelSize, QFont::PreferNoHinting);
    if (!raw.isValid() || raw.familyName().isEmpty()) return false;
    auto& state = Display();
    state.bytes = fontBytes;
    state.face = std::make_unique<DisplayFace>(std::move(raw));
    return true;
}

namespace {
bool LoadArialBlackFace() {
    EnsureToolkitFonts();
    if (!QGuiApplication::instance()) return false;
    const MappedFace face = MapFontFamily(QStringLiteral("Arial Black"), FontRegular);
    QFont font(face.family);
    font.setWeight(face.weight);
    font.setPixelSize(int(kRawPixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) return false;
    raw.setPixelSize(kRawPixelSize);
    Display().bytes.clear();
    Display().face = std::make_unique<DisplayFace>(std::move(raw));
    return true;
}
}  // namespace

void LoadDisplayFontFromResources() {
    if (LoadDisplayFont(ProgramResource(QStringLiteral("102")))) return;
    LoadArialBlackFace();
}

void EnsureDisplayFamily() {
    if (!DisplayFamily()) LoadArialBlackFace();
}

void ReleaseDisplayFamily() {
    Display().face.reset();
    Display().bytes.clear();
}

}  // namespace lodestar
