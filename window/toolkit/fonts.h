// Fonts: the one font cache of the window, the face mapping and the display font.
//
// Pages ask for fonts by the names the design uses ("Trebuchet MS", "Arial Black", "Consolas",
// "Segoe UI"); MapFontFamily is the one place that maps them to the free faces built into the
// program (Open Sans, Open Sans ExtraBold, Inconsolata, Noto Sans; DejaVu Sans for anything
// else). Em sizes are in logical units and may be fractional: a cached font's pointSizeF is its
// em size; text is measured against a 72-dpi reference, where a point is a pixel.
//
// Display text (headlines, big labels, prices) is never drawn as a string: it is turned into an
// outline path with DisplayFamily, the launcher's own display face (League Spartan Black) read
// from the program's resources, or the "Arial Black" face when that resource is unusable.
//
// Index:
//   FontStyle, FontKey                 key of the font cache
//   GetFont, ArialBlackFont, ...       cached fonts (never freed before ReleaseUiCaches)
//   FontEmSize, FontRequestedFamily    what a cached font was asked for
//   MapFontFamily                      design family name -> built-in face
//   DisplayGlyph, DisplayFace          the display face: glyphs, outlines, grown outlines
//   DisplayFamily                      the display face in use
//   LoadDisplayFont...                 loading the display face (content load, first paint)
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace lodestar {

// Style bits of a cached font (also 2 italic, 4 underline, 8 strikeout).
enum FontStyle : int { FontRegular = 0, FontBold = 1 };

// Key of the font cache, ordered by family (UTF-16 units, case matters), em size, style.
struct FontKey {
    QString family;
    float emSize = 0;
    int style = FontRegular;
    bool operator<(const FontKey& o) const;
};

// The cached font of that key, made on first use; the pointer stays valid until ReleaseUiCaches.
const QFont* GetFont(const QString& family, float emSize, int style);
// GetFont("Arial Black", emSize, regular).
const QFont* ArialBlackFont(float emSize);
// GetFont("Trebuchet MS", emSize, bold ? 1 : 0).
const QFont* TrebuchetFont(float emSize, bool bold);

// The em size in logical units of a font from the cache (its point size).
float FontEmSize(const QFont& font);
// The family a cached font was asked for ("Trebuchet MS"), or the font's own family.
QString FontRequestedFamily(const QFont& font);
// Number of fonts in the cache.
std::size_t FontCacheSize();
// Frees every cached font (part of ReleaseUiCaches).
void ClearFontCache();

// A built-in face: its family and weight as the font database knows them.
struct MappedFace {
    QString family;
    QFont::Weight weight = QFont::Normal;
    bool forceBold = false;  // the bold style of the cache key asks for Bold
};
// The face that stands for a design family name at a style.
MappedFace MapFontFamily(const QString& family, int style);

// Registers the built-in faces with the application's font database (once; needs a
// QGuiApplication). GetFont calls it.
void EnsureToolkitFonts();

// A reference paint device at 72 dpi, against which all text is measured.
QPaintDevice* TextReferenceDevice();
// The font prepared for drawing on the painter's device (compensates a device that is not 72 dpi).
QFont DeviceFont(const QPainter& p, const QFont& font);

// One glyph of laid-out display text: the face's glyph and its baseline origin.
struct DisplayGlyph {
    quint32 glyph = 0;
    QPointF origin;
};

// A glyph, alone or grown by a pen, filled at its size on a device: image holds its coverage in
// one colour, premultiplied, and its top-left corner lies offset device pixels from the whole
// device pixel of the glyph's origin.
struct GlyphMask {
    QImage image;
    QPoint offset;
};

// The display face: a private font read from bytes, never registered with the font database.
//
// Like Qt's own glyph cache, the face keeps what it reads of each glyph (its outline and ink
// bounds) and the glyph grown by the lettering's pens at the sizes drawn, for as long as the
// face lives; every picture is still drawn from them at each paint. Any thread may call it (the
// caches are locked).
class DisplayFace {
  public:
    explicit DisplayFace(QRawFont raw);
    ~DisplayFace();
    bool IsValid() const { return raw_.isValid(); }
    QString FamilyName() const { return raw_.familyName(); }
    // Ascent, descent and line spacing at an em size.
    float Ascent(float em) const;
    float Descent(float em) const;
    float LineSpacing(float em) const;
    // The advance width of a text at an em size (kerned).
    float Advance(QStringView text, float em) const;
    // Appends the glyphs of text with its baseline starting at origin; returns the advance.
    float LayOut(QStringView text, float em, QPointF origin, std::vector<DisplayGlyph>& out) const;
    // The glyph's outline at em with its origin at (x, y).
    QPainterPath GlyphPath(quint32 glyph, float em, QPointF origin) const;
    // The ink bounds of the glyph at em about its origin (empty for a blank glyph).
    QRectF GlyphBounds(quint32 glyph, float em) const;
    // The glyph at em together with its stroke by a round-join pen of width (the glyph grown by
    // half the width), about the glyph's origin, curves flattened as the raster engine flattens
    // a stroke drawn at deviceScale. Made once per key.
    QPainterPath GlyphWithStroke(quint32 glyph, float em, float width, float deviceScale) const;
    // The glyph at em (grown by a round-join pen of strokeWidth, or alone for 0) filled in
    // color on a device of scale (scaleX, scaleY) with the glyph's origin fraction of a device
    // pixel past a whole one: what filling that path there paints, moved by whole pixels. Made
    // once per key; the masks kept are bounded and start again when full.
    std::shared_ptr<const GlyphMask> GlyphMaskAt(quint32 glyph, float em, float strokeWidth,
                                                 float scaleX, float scaleY, QPointF fraction,
                                                 quint32 color) const;

  private:
    struct Glyph;
    struct StrokeKey;
    struct MaskKey;
    struct Caches;
    const Glyph& GlyphOf(quint32 glyph) const;

    QRawFont raw_;
    float unitsPixelSize_;
    std::unique_ptr<Caches> caches_;
};

// The display face, or nullptr while none is loaded.
const DisplayFace* DisplayFamily();
// Loads the display face from font bytes; false (and DisplayFamily unchanged) when the bytes
// yield no face.
bool LoadDisplayFont(const QByteArray& fontBytes);
// At content load: the program's resource 102, else the "Arial Black" face.
void LoadDisplayFontFromResources();
// At a paint: loads the "Arial Black" face when no display face is set yet.
void EnsureDisplayFamily();
// Frees the display face and the private font bytes (part of ReleaseUiCaches).
void ReleaseDisplayFamily();

}  // namespace lodestar
