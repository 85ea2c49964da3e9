// A faint halo round a filled shape (a display label): the bands that stroking the shape's
// outline with round-join pens of several widths lays down, one over the other, outside it.
//
// Stroking a glyph outline with a wide pen costs tens of times the fill of the same outline;
// the halo instead fills the shape once into a mask and reads every band off the distance of
// each pixel to the shape. The shape's own area is covered as by the widest pen, so the picture
// is the strokes' once the caller fills the shape opaque on top.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <initializer_list>

#include "window/toolkit/palette.h"

namespace lodestar {

// Paints what p.strokePath(path, MakeRoundJoinPen(color, width)) for each width in turn paints
// outside path, and color at the strokes' combined strength over path itself. Under a rotating
// or unevenly scaling transform it strokes.
void DrawPathHalo(QPainter& p, const QPainterPath& path, Argb color,
                  std::initializer_list<float> penWidths);

}  // namespace lodestar
