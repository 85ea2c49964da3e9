// The painting layer under the toolkit: back buffers, pens, gradient brushes, colour matrices.
//
// Every toolkit function draws with a QPainter whose world transform maps the window's logical
// units to device pixels. Back buffers are QImage in premultiplied ARGB, filled transparent, with
// device pixel ratio 1 and 72 dpi (NewBackBuffer), so a font's point size is its pixel size;
// text drawn on a device of another resolution is compensated (DeviceFont).
//
// Index:
//   StateGuard                     save/restore pair of a painter
//   PlaceOnDevicePixel             a point's whole device pixel and the fraction past it
//   MovesByWholePixels             whether pictures may be placed by whole device pixels
//   NewBackBuffer                  an empty premultiplied image
//   SetRenderQuality               anti-aliasing and smooth image transforms
//   MakePen                        pens with the classic defaults (flat caps, mitre joins, limit
//   10) ColorStop, LinearGradientBrush linear gradients over a rectangle with preset blends
//   PathGradientBrush              an elliptical gradient from a focal centre to the rim
//   ColorMatrix, ApplyColorMatrix  5x5 colour matrices applied per pixel
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <array>
#include <vector>

#include "window/toolkit/palette.h"

namespace lodestar {

// Saves the painter's state on construction and restores it on destruction.
class StateGuard {
  public:
    explicit StateGuard(QPainter& p) : p_(p) { p_.save(); }
    ~StateGuard() { p_.restore(); }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

  private:
    QPainter& p_;
};

// A point mapped to the device, split into the whole device pixel it lies in and the fraction
// of a pixel past that pixel's corner (each part from 0 up to 1).
struct DevicePixelPlace {
    QPoint whole;
    QPointF fraction;
};
DevicePixelPlace PlaceOnDevicePixel(const QTransform& toDevice, QPointF point);
// Whether a picture made for one place can be moved by whole device pixels to another under the
// transform: it only moves and scales, neither rotating nor mirroring.
bool MovesByWholePixels(const QTransform& toDevice);

// A width x height premultiplied ARGB image (at least 1 x 1), fully transparent; uncleared, its
// pixels are left for the caller to set (parts of it on other threads, say).
QImage NewBackBuffer(int width, int height, bool cleared = true);

// Anti-aliased shapes and text, smooth image scaling: the quality of every toolkit surface.
void SetRenderQuality(QPainter& p);

// A solid pen with flat caps, mitre joins and mitre limit 10.
QPen MakePen(Argb color, float width);

// The same pen with round joins (outlines of text and display shapes).
QPen MakeRoundJoinPen(Argb color, float width);

// One stop of a gradient: position 0 at the start edge, 1 at the end edge.
struct ColorStop {
    float position;
    Argb color;
};

// Direction of a linear gradient (values of the classic LinearGradientMode).
enum class GradientDirection : int { LeftToRight = 0, TopToBottom = 1 };

// A linear gradient over rect in the direction, tiled beyond it, with the stops as its blend.
QBrush LinearGradientBrush(const QRectF& rect, GradientDirection direction,
                           const std::vector<ColorStop>& stops);

// An elliptical gradient filling the ellipse of centre and radii: rimToCentre stops count from
// the rim (0) to the focal point (1), as path gradients do; focal is where position 1 lies.
QBrush PathGradientBrush(QPointF centre, float radiusX, float radiusY, QPointF focal,
                         const std::vector<ColorStop>& rimToCentre);

// A colour matrix applied to row vectors (r, g, b, a, 1) with components 0..1.
struct ColorMatrix {
    std::array<std::array<float, 5>, 5> m{};
    static ColorMatrix Identity();
    // Keeps colours and multiplies alpha by alpha.
    static ColorMatrix Opacity(float alpha);
    // Multiplies red, green and blue by brightness and alpha by alpha.
    static ColorMatrix BrightnessAlpha(float brightness, float alpha);
    // Luminance grey, faded to alpha (the look of closed shop tiles).
    static ColorMatrix Greyscale(float alpha);
    bool operator==(const ColorMatrix&) const = default;
};

// A new premultiplied image: every pixel of image passed through the matrix.
QImage ApplyColorMatrix(const QImage& image, const ColorMatrix& matrix);

}  // namespace lodestar
