// Shapes, fills and effects: rounded rectangles, gradients, glows, decorative effects, blits.
//
// Outlines are drawn inside their shape (inset by half the pen); glows are four widening
// translucent outlines; animated effects take the time as an argument, so a frame is a pure
// function of state and time.
//
// Index:
//   AddRoundedRectPath, RoundedRectPath     the one rounded-rectangle path
//   FillRoundRect, StrokeRoundedRect, FillRoundRectBordered, FillRoundRectGradient,
//   FillRoundRectTwoStop, FillRoundRectRadialGlow, DrawHRule, GrowRect   plain fills
//   DrawGlow, DrawHoverHighlight            glow and hover visual
//   DrawScanlineFill, DrawProgressStripes, DrawSpinner, DrawStar, DrawSparkles,
//   DrawGoldBar, DrawGoldRing, SetGoldBlend effects
//   DrawImagePixelAligned(Alpha), DrawImageAlpha   image blits
//   ScanlineTextureCount, ClearScanlineTextures     the scan-line texture cache
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <cstddef>
#include <vector>

#include "window/toolkit/painter.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// Adds one closed rounded rectangle (corners clockwise from the top-left), each radius first
// lowered to half the shorter side; radius 0 gives a square corner.
void AddRoundedRectPath(QPainterPath& path, const QRectF& rect, float topLeft, float topRight,
                        float bottomRight, float bottomLeft);
// A new path holding the rounded rect with the same radius at all corners.
QPainterPath RoundedRectPath(const QRectF& rect, float radius);

// Fills the rounded rect with a solid colour.
void FillRoundRect(QPainter& p, const QRectF& rect, float radius, Argb color);
// Outlines the rounded rect inside its edge with a pen of penWidth.
void StrokeRoundedRect(QPainter& p, const QRectF& rect, float radius, Argb color, float penWidth);
// FillRoundRect, then StrokeRoundedRect.
void FillRoundRectBordered(QPainter& p, const QRectF& rect, float radius, Argb fill, Argb border,
                           float borderWidth);
// Fills the rounded rect with a multi-stop linear gradient (direction 0 left to right, 1 top to
// bottom).
void FillRoundRectGradient(QPainter& p, const QRectF& rect, float radius,
                           const std::vector<ColorStop>& stops, int direction);
// FillRoundRectGradient left to right.
void FillRoundRectTwoStop(QPainter& p, const QRectF& rect, float radius,
                          const std::vector<ColorStop>& stops);
// The last stop's colour with an elliptical glow on top: stop 0 at the centre, 1 at the rim.
void FillRoundRectRadialGlow(QPainter& p, const QRectF& rect, float radius, float centreX,
                             float centreY, float radiusX, float radiusY,
                             const std::vector<ColorStop>& stops);
// Fills {x, y, width, 1}.
void DrawHRule(QPainter& p, float x, float y, float width, Argb color);
// rect grown by d on every side.
QRectF GrowRect(const QRectF& rect, float d);

// Four widening outlines around rect in color at a fifth of its alpha.
void DrawGlow(QPainter& p, const QRectF& rect, float radius, Argb color, float spread);
// The hover visual of a hot widget: glow by hover, white fill by hover x fillFactor, dark fill
// when pressed.
void DrawHoverHighlight(QPainter& p, const QRectF& rect, float radius, Argb glowColor, float hover,
                        bool pressed, float fillFactor);

// Fills the rounded rect with horizontal scan lines: two rows of colour, two clear, from its top.
void DrawScanlineFill(QPainter& p, const QRectF& rect, float radius, Argb color);
// Moving stripes and a leading-edge pulse over a progress fill (time in animation seconds).
void DrawProgressStripes(QPainter& p, const QRectF& rect, unsigned percent, float time);
// Eight-dot busy spinner centred in rect (time: AnimationClock seconds).
void DrawSpinner(QPainter& p, const QRectF& rect, float time);
// One eight-point twinkle star with a halo.
void DrawStar(QPainter& p, float cx, float cy, float radius, Argb color);
// count stars at places seeded by seed inside rect.
void DrawSparkles(QPainter& p, const QRectF& rect, int count, float seed, float size);
// Gold gradient bar with sheen, sparkles and outline.
void DrawGoldBar(QPainter& p, const QRectF& rect, float radius, int sparkleCount, float seed);
// Gold gradient frame of the given width.
void DrawGoldRing(QPainter& p, const QRectF& rect, float radius, float width);
// Sets the three-colour gold blend on a linear gradient.
void SetGoldBlend(QLinearGradient& gradient);

// Draws the image at its own pixel size with its top-left on the device pixel nearest to pos.
void DrawImagePixelAligned(QPainter& p, const QImage* image, QPointF pos);
// The same at a constant opacity (nothing at 0.004 or less, exact blit at 0.996 or more).
void DrawImagePixelAlignedAlpha(QPainter& p, const QImage* image, QPointF pos, float alpha);
// Draws src (image pixels) of the image scaled into dest with opacity and brightness.
void DrawImageAlpha(QPainter& p, const QImage* image, const QRectF& dest, const QRectF& src,
                    float alpha, float brightness);

// The scan-line texture cache (one 1 x 4 texture per colour) and the brightened images.
std::size_t ScanlineTextureCount();
void ClearScanlineTextures();
std::size_t BrightenedImageCount();
void ClearBrightenedImages();

}  // namespace lodestar
