// A recorder that lets tests see what a paint produced, without comparing pixels.
//
// While a ScopedPaintRecording is alive, every toolkit function reports what it draws: texts
// (with their rectangle or pen position, font and colour), shapes (fills, strokes, glows,
// gradients), images, the widgets themselves (with their rectangle and label) and the click
// regions it registers. Painting still happens as usual. Window thread only; recordings nest
// (the innermost one receives the records).
//
// Names the toolkit reports:
//   Widget: PillButton, BannerButton, SlantedButton, ToggleButton, Checkbox, RoundArrowButton,
//           TabStrip, Tab, PagePanel, CardPanel, HeroBanner, Icon, Portrait, Chip, StatTile,
//           RewardChip, TagPill, Pill, RarityPill, KindTag, ZorinsAmount
//   Text: String (plain strings), SpacedCaps;  DisplayText: Gold, Stamped, Headline, Banner,
//           SlantedBlue, Toggle, DollarPrice
//   Fill: RoundRect, HRule, Scanlines, ProgressStripes, SpinnerDot, Star;  Gradient: RoundRect,
//           RadialGlow;  Stroke: RoundRect, GoldRing;  Glow: Glow
//   Image: PixelAligned, Alpha, HeroPicture;  Region: the tab's title (DrawTabStrip)
//
// Index:
//   PaintOp, PaintRecord      one recorded operation
//   PaintRecording            the records of one recording, with finders
//   ScopedPaintRecording      starts and ends a recording
//   RecordPaint, IsRecording  how toolkit code reports (page painters may report too)
#pragma once

#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "window/toolkit/palette.h"

namespace lodestar {

// What kind of operation a record describes.
enum class PaintOp {
    Text,         // a plain string drawn (DrawString-like); rect is its layout box
    DisplayText,  // display-font outline text; rect is the ink bounds
    Fill,         // a solid fill of a shape; rect is the shape's bounds
    Gradient,     // a gradient fill; color is the first stop
    Stroke,       // an outline; size is the pen width
    Glow,         // a four-outline glow; size is the spread
    Image,        // an image blit; rect is the device-independent target
    Widget,       // a whole widget (button, chip, pill...); name says which, text its label
    Region,       // a click region registered on the page layer
};

// One recorded operation.
struct PaintRecord {
    PaintOp op = PaintOp::Fill;
    QString name;    // widget or shape name ("PillButton", "RoundRect", "Star", ...)
    QString text;    // text as drawn (already upper-cased where the toolkit upper-cases)
    QRectF rect;     // logical units
    Argb color = 0;  // main colour
    float size = 0;  // font em size, pen width or glow spread
    QString font;    // the family asked for (e.g. "Trebuchet MS") for texts
    bool bold = false;
    QString shown;  // Text: the lines as drawn after trimming, joined by "\n"
};

// The records of one recording.
class PaintRecording {
  public:
    const std::vector<PaintRecord>& records() const { return records_; }
    void Add(PaintRecord r) { records_.push_back(std::move(r)); }
    void Clear() { records_.clear(); }
    // All records of the op (and of the name when it is not empty).
    std::vector<PaintRecord> Find(PaintOp op, const QString& name = {}) const;
    // The texts drawn, Text and DisplayText records in order.
    QStringList Texts() const;
    // The first Text or DisplayText record whose text equals text; nullptr when none.
    const PaintRecord* FindText(const QString& text) const;
    // The first Widget record of that name; nullptr when none.
    const PaintRecord* FindWidget(const QString& name) const;

  private:
    std::vector<PaintRecord> records_;
};

// Starts a recording for its lifetime.
class ScopedPaintRecording {
  public:
    ScopedPaintRecording();
    ~ScopedPaintRecording();
    ScopedPaintRecording(const ScopedPaintRecording&) = delete;
    ScopedPaintRecording& operator=(const ScopedPaintRecording&) = delete;
    const PaintRecording& recording() const { return recording_; }
    PaintRecording& recording() { return recording_; }

  private:
    PaintRecording recording_;
    PaintRecording* previous_;
};

// True while a recording is active (callers skip building records otherwise).
bool IsRecording();

// Adds a record to the active recording; nothing when none is active.
void RecordPaint(PaintRecord record);

// Reports a whole widget (name, rectangle, label, main colour).
void RecordWidget(const char* name, const QRectF& rect, const QString& text = {}, Argb color = 0);

// Reports a click region registered on the page layer.
void RecordRegion(const QRectF& rect, const QString& name = {});

}  // namespace lodestar
