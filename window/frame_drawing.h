// The frame's calls into the drawing toolkit and the content store, in one place.
#pragma once

#include <QRectF>
#include <functional>

class QImage;
class QPainter;

namespace lodestar {

// Pins the newest content snapshot for this paint (PinLatestContent).
void PinContentForPaint();
// Makes sure a display family exists before the pages draw (the installed "Arial Black").
void EnsureDisplayFamilyForPaint();
// The icon of the Home page's background.
inline constexpr const char* kHomeBackgroundIcon = "site_bg_homepage";
// The Home page's background picture "site_bg_homepage" into rect (screen coordinates).
void DrawHomeBackground(QPainter& g, const QRectF& rect);
// Its render made ahead from the decoded picture, unless g's paint has it already.
void PrepareHomeBackground(QPainter& g, const QImage& picture, const QRectF& rect);
// The scrollbar's thumb: a rounded rectangle of radius 3 in 8C3DE9FF.
void DrawScrollThumb(QPainter& g, const QRectF& thumb);

// The checkout status panel's background under the animated region: radius 16, a vertical
// gradient from FF0D3460 to FF061B36.
void DrawCheckoutPanelBackground(QPainter& g, const QRectF& panel);
// The eight-dot busy spinner centred in rect at the animation time.
void DrawSpinnerAt(QPainter& g, const QRectF& rect, float time);
// The identity of the published content snapshot (only compared, never dereferenced).
const void* PublishedContentIdentity();
// The top bar's calendar glyph for today's day of the month. The glyph itself belongs to the
// formatting helpers; until they provide it (CalendarGlyphPainter), nothing is drawn.
void DrawCalendarDayGlyph(QPainter& g, float x, float y, float scale, bool active);
using CalendarGlyphFn =
    std::function<void(QPainter& g, float x, float y, float scale, int day, bool active)>;
CalendarGlyphFn& CalendarGlyphPainter();

}  // namespace lodestar
