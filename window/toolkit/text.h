// Text: measuring and drawing plain strings, spaced capitals, display text as outline paths.
//
// All positions and sizes are logical units; a string's layout box starts with the top of its
// first line at the box's top. Plain text uses fonts from GetFont; display text uses
// DisplayFamily, is upper-cased code unit by code unit and is drawn as a filled, outlined path.
//
// Index:
//   Align, Trimming, StringLayout      layout options of plain strings
//   MeasureTextWidth/Height            the one text measure behind every widget width
//   DrawStringInRect, DrawStringAt     the primitive string draws (reported to the recorder)
//   DrawWrappedText, DrawTextInRect    wrapped text with a line limit; aligned text in a rect
//   DrawSpacedCaps, DrawKicker(Small)  letter-spaced capitals
//   DisplayTextPath                    upper-cased text laid out as an outline path
//   DrawStrokedDisplayText             display text with an opaque round-join edge
//   DrawDisplayText, FitDisplayFontSize, DrawHeadline, PlaceDisplayText   display lettering
#pragma once

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "window/content/format.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// Horizontal or vertical alignment (values of the classic StringAlignment).
enum Align : int { AlignNear = 0, AlignCenter = 1, AlignFar = 2 };

// How text that does not fit is cut.
enum class Trimming { None, Character, Word };

// Options of DrawStringInRect.
struct StringLayout {
    int hAlign = AlignNear;
    int vAlign = AlignNear;
    Trimming trimming = Trimming::None;
    bool noWrap = false;
};
// One line, centred both ways, ellipsis at a character: the layout of every widget label.
inline constexpr StringLayout kCentredLine{AlignCenter, AlignCenter, Trimming::Character, true};
// One line, near both ways, ellipsis at a character.
inline constexpr StringLayout kNearLine{AlignNear, AlignNear, Trimming::Character, true};

// Typographic width of the text on one line, trailing spaces included, plus 0.12 em.
float MeasureTextWidth(const QString& text, const QFont& font);
inline float MeasureTextWidth(QPainter&, const QString& text, const QFont& font) {
    return MeasureTextWidth(text, font);
}
// Height of the text word-wrapped at width; 0 for an empty text.
float MeasureTextHeight(const QString& text, const QFont& font, float width);
inline float MeasureTextHeight(QPainter&, const QString& text, const QFont& font, float width) {
    return MeasureTextHeight(text, font, width);
}
// The font's line spacing in logical units.
float FontLineHeight(const QFont& font);

// Draws text in rect with the layout's alignment, wrapping and trimming.
void DrawStringInRect(QPainter& p, const QString& text, const QFont& font, const QRectF& rect,
                      Argb color, const StringLayout& layout);
// Draws text on one line with the top of its line at point (typographic, no trimming).
void DrawStringAt(QPainter& p, const QString& text, const QFont& font, QPointF point, Argb color);

// Word-wrapped text at (x, y) in width, at most maxLines lines (0 = no limit), the last one
// ending in an ellipsis at a word when cut; returns the height used (0 and nothing drawn for an
// empty text).
float DrawWrappedText(QPainter& p, const QString& text, const QFont& font, float x, float y,
                      float width, Argb color, int maxLines);
// Text inside rect with the alignments (Align values), ellipsis at a character, one line unless
// wrap.
void DrawTextInRect(QPainter& p, const QString& text, const QFont& font, const QRectF& rect,
                    Argb color, int hAlign, int vAlign, bool wrap);

// Upper-cased text drawn one code unit at a time from (x, y): a space advances 0.32 em, every
// unit adds spacing; returns the total advance less one spacing.
float DrawSpacedCaps(QPainter& p, const QString& text, const QFont& font, float x, float y,
                     Argb color, float spacing);
// DrawSpacedCaps in "Trebuchet MS" 11.5 bold, spacing 1.4.
float DrawKicker(QPainter& p, const QString& text, float x, float y, Argb color);
// DrawSpacedCaps in "Trebuchet MS" 11 bold, spacing 1.1.
float DrawKickerSmall(QPainter& p, const QString& text, float x, float y, Argb color);

// The outline of text (not upper-cased here) in the display face at em: laid out in layout with
// the alignments, words wrapping at layout.width() when wrap; a layout of zero width is a point
// (one line starting at its top-left). Empty without a display face.
QPainterPath DisplayTextPath(const QString& text, float em, const QRectF& layout, int hAlign,
                             int vAlign, bool wrap);
// The text laid out as DisplayTextPath lays it out, edged by an opaque round-join pen of
// edgeWidth in edge and filled with face over it: what stroking and then filling that path
// paints, from each glyph's edged outline kept by the display face instead of a fresh stroke of
// the whole text. Returns the ink's bounds (null for no ink).
QRectF DrawStrokedDisplayText(QPainter& p, const QString& text, float em, const QRectF& layout,
                              int hAlign, int vAlign, bool wrap, Argb edge, float edgeWidth,
                              const QBrush& face);

// Display text in the gold style, or stamped (dark letters with a cream edge below); returns the
// outline's bounds and draws only when draw (draw false measures). layoutWidth <= 0: the text
// starts at (x, y); else it is aligned in {x, y, layoutWidth, 2 em} on one line.
QRectF DrawDisplayText(QPainter& p, const QString& text, float emSize, float x, float y,
                       bool stamped, bool draw, float layoutWidth, int alignment);
// The largest em size, in steps of 1 down from emSize, at which the text fits maxWidth; stops at
// the first size of 11 or less.
float FitDisplayFontSize(QPainter& p, const QString& text, float emSize, float maxWidth);
// Headline wrapped at width from (x, y) (cyan halo, navy outline, white-to-sky face); returns the
// distance from y to the ink's bottom plus 0.18 em, 0 for no ink; outWidth gets the ink width.
float DrawHeadline(QPainter& p, const QString& text, float emSize, float x, float y, float width,
                   bool draw, float* outWidth = nullptr);
// Draws display text with the top of its ink exactly at y (gold style or headline style);
// returns the drawn text's rectangle.
QRectF PlaceDisplayText(QPainter& p, const QString& text, float emSize, float x, float y,
                        bool gold);

}  // namespace lodestar
