/*
 * Tests the drawing of rounded shapes, fills, glows, effects and images in three ways. Some tests
 * probe single pixels, some compare a whole image with the same figure built here from plain
 * strokes and clips, and some read the operations a ScopedPaintRecording collected while it was in
 * scope. The comparisons allow small differences at antialiased edges and pair them with stricter
 * checks where both drawings should agree. Scanline textures and brightened images are kept
 * between calls, so the tests that count them clear them first.
 */
#include "window/toolkit/shapes.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/pixel_difference.h"
#include "tests/window/toolkit/gui_environment.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"

namespace {

using namespace lodestar;
using twtest::Canvas;

int Alpha(QRgb p) { return qAlpha(p); }

TEST(RoundedRect, RadiiAreClampedToHalfTheShorterSide) {
    QPainterPath path;
    AddRoundedRectPath(path, QRectF(0, 0, 20, 10), 8, 8, 8, 8);
    // With radius 5 the left edge is a half circle: the point (0, 5) is on the path and the
    // corner (0.5, 0.5) is outside it.
    EXPECT_TRUE(path.contains(QPointF(0.2, 5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
    // Clamping must change only the corners, so the path still spans the full height of 10.
    EXPECT_NEAR(path.boundingRect().height(), 10, 1e-6);
    QPainterPath square;
    AddRoundedRectPath(square, QRectF(0, 0, 20, 10), 0, 0, 0, 0);
    EXPECT_TRUE(square.contains(QPointF(0.1, 0.1)));
    EXPECT_TRUE(square.contains(QPointF(19.9, 9.9)));
    QPainterPath topOnly;
    // The first two radii belong to the top corners and the last two to the bottom ones, so the
    // same half-unit inset is outside at the top left and inside at the bottom left.
    AddRoundedRectPath(topOnly, QRectF(0, 0, 40, 40), 12, 12, 0, 0);
    EXPECT_FALSE(topOnly.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(topOnly.contains(QPointF(0.5, 39.5)));
}

TEST(RoundedRect, StrokeLiesInsideTheRect) {
    Canvas c(12, 12);
    // Without antialiasing a pixel is either fully covered or empty, so exact colours can be
    // expected.
    c.painter.setRenderHint(QPainter::Antialiasing, false);
    StrokeRoundedRect(c.painter, QRectF(0, 0, 10, 10), 0, 0xFFFF0000, 2);
    // The outline {1, 1, 8, 8} with a 2-wide pen covers pixels 0..1 and 8..9 of each edge.
    EXPECT_EQ(c.Pixel(0, 5), 0xFFFF0000u);
    EXPECT_EQ(c.Pixel(1, 5), 0xFFFF0000u);
    EXPECT_EQ(Alpha(c.Pixel(2, 5)), 0);
    EXPECT_EQ(c.Pixel(9, 5), 0xFFFF0000u);
    EXPECT_EQ(Alpha(c.Pixel(10, 5)), 0);
    EXPECT_EQ(Alpha(c.Pixel(5, 5)), 0);
    EXPECT_EQ(c.Pixel(0, 0), 0xFFFF0000u) << "a radius below half the pen gives sharp corners";
}

// The outline of a mitred pen along the line halfway inside the edge, built by the path stroker
// and filled: the border a rounded rectangle's ring must match.
void StrokerBorder(QPainter& p, const QRectF& rect, float radius, Argb color, float width) {
    const float half = width / 2;
    // The pen reaches half its width to each side of its line, so the line is moved in by that
    // much to put the outer edge on the rect. For the 120 x 36 card and a pen of 1 the line is 119
    // x 35 at (10.5, 10.5), with radius 7.5.
    const QRectF inset(rect.x() + half, rect.y() + half, rect.width() - width,
                       rect.height() - width);
    QPainterPathStroker stroker(MakePen(color, width));
    // A radius below half the pen would turn negative, as 1 - 2 does for the pen of width 4, so it
    // is held at 0 and the corners are sharp.
    p.fillPath(stroker.createStroke(RoundedRectPath(inset, std::max(radius - half, 0.0f))),
               QBrush(ToQColor(color)));
}

// Cards, pills, square corners, a radius under half the pen, thick and thin pens, fractional
// places and scales: the ring covers what the stroke covers.
TEST(RoundedRect, BorderRingCoversWhatTheStrokeCovers) {
    struct Case {
        QRectF rect;
        float radius, width;
        double scale;
    } const cases[] = {
        {QRectF(10, 10, 120, 36), 8, 1, 1},      {QRectF(10.4, 9.7, 80, 24), 12, 1.5f, 1},
        {QRectF(10, 10, 60, 20), 10, 1, 1},      {QRectF(10, 10, 60, 20), 10, 1, 2},
        {QRectF(10, 10, 40, 40), 0, 2, 1},       {QRectF(10, 10, 40, 30), 1, 4, 1.5},
        {QRectF(10, 10, 30, 30), 6, 2.5f, 1.25},
    };
    for (const Case& c : cases) {
        Canvas ring(160, 100, c.scale), stroked(160, 100, c.scale);
        StrokeRoundedRect(ring.painter, c.rect, c.radius, 0xFF3DE9FF, c.width);
        StrokerBorder(stroked.painter, c.rect, c.radius, 0xFF3DE9FF, c.width);
        ring.painter.end();
        stroked.painter.end();
        // The stroker flattens the offsets of the corner arcs a little apart from the ring's
        // arcs, so corner pixels may differ a little; along the straight edges the two are the
        // same, and so is the ink in all. A missing, doubled or shifted edge fails all three.
        const std::string name = std::to_string(c.rect.width()) + " r" + std::to_string(c.radius) +
                                 " w" + std::to_string(c.width) + " scale " +
                                 std::to_string(c.scale);
        // The case is in logical units and the loops run over device pixels, so the rect is scaled
        // before distances are measured.
        const QRectF device(c.rect.topLeft() * c.scale, c.rect.size() * c.scale);
        // How far from an edge a corner can still matter: for radius 8, pen 1 and scale 1 that is
        // 10 device pixels.
        const double reach = (c.radius + c.width + 1) * c.scale;
        int worst = 0, outsideCorners = 0;
        double ringInk = 0, strokeInk = 0;
        for (int y = 0; y < ring.image.height(); ++y) {
            for (int x = 0; x < ring.image.width(); ++x) {
                const int a = qAlpha(ring.image.pixel(x, y)), b = qAlpha(stroked.image.pixel(x, y));
                ringInk += a;
                strokeInk += b;
                const int d = std::abs(a - b);
                worst = std::max(worst, d);
                // A pixel is near a corner only if it is close to a vertical and to a horizontal
                // edge. Closeness to one edge alone is the straight part, where more than 2 levels
                // of difference counts as an error.
                const bool nearCorner = std::min(std::abs(x + 0.5 - device.left()),
                                                 std::abs(x + 0.5 - device.right())) < reach &&
                                        std::min(std::abs(y + 0.5 - device.top()),
                                                 std::abs(y + 0.5 - device.bottom())) < reach;
                if (d > 2 && !nearCorner) ++outsideCorners;
            }
        }
        EXPECT_LE(worst, 64) << name;
        EXPECT_EQ(outsideCorners, 0) << name;
        // The sum of all alpha catches what the limit for single pixels lets through, such as a
        // ring that is slightly too thin all the way round.
        EXPECT_NEAR(ringInk, strokeInk, 0.02 * strokeInk) << name;
    }
    // A box the pen fills leaves no hole: the whole rounded box is covered.
    Canvas small(20, 20, 2);
    // Two pen widths of 3 exceed the side of 5, so the inner outline vanishes. At scale 2 the box
    // spans device pixels 4 to 13, with (9, 9) at its middle and (4, 4) at its corner.
    StrokeRoundedRect(small.painter, QRectF(2, 2, 5, 5), 2, 0xFF3DE9FF, 3);
    small.painter.end();
    EXPECT_EQ(qAlpha(small.image.pixel(9, 9)), 255);
    EXPECT_EQ(qAlpha(small.image.pixel(5, 9)), 255);
    EXPECT_EQ(qAlpha(small.image.pixel(4, 4)), 0) << "the corner stays round";
}

// The radial glow filled as the rounded rect clipped, its rim colour filled and the ellipse's
// gradient over it: what the glow must look like.
void ClippedRadialGlow(QPainter& p, const QRectF& rect, float radius, QPointF centre, float rx,
                       float ry, const std::vector<ColorStop>& stops) {
    p.save();
    p.setClipPath(RoundedRectPath(rect, radius), Qt::IntersectClip);
    // The gradient reaches only as far as the ellipse, so the rim colour is laid over the whole
    // rect first. Inside the ellipse translucent stops then blend with it.
    p.fillRect(rect, ToQColor(stops.back().color));
    // The stops run from the centre at 0 to the rim at 1, while the brush is given them from the
    // rim inwards. They are therefore reversed and mirrored, so 0.55 becomes 0.45.
    std::vector<ColorStop> rimToCentre;
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        rimToCentre.push_back({1.0f - it->position, it->color});
    QPainterPath ellipse;
    ellipse.addEllipse(centre, rx, ry);
    p.fillPath(ellipse, PathGradientBrush(centre, rx, ry, centre, rimToCentre));
    p.restore();
}

// Opaque stops are filled in one pass and translucent ones through the clip: both look like the
// clipped drawing, with the ellipse inside the box, reaching past it, and at fractional places.
TEST(Fills, RadialGlowLooksLikeTheClippedEllipseOverItsRimColour) {
    const std::vector<ColorStop> opaque = {{0, 0xFF1E76BE}, {0.55f, 0xFF09386C}, {1, 0xFF041C3A}};
    const std::vector<ColorStop> translucent = {{0, 0x801E76BE}, {1, 0x60041C3A}};
    // In the first case the ellipse spans x from -14 to 154 and passes the box on every side. In
    // the second it spans 20 to 60 by 12 to 48 and lies wholly inside, so the rim colour shows
    // around it.
    struct Case {
        QRectF rect;
        float radius;
        QPointF centre;
        float rx, ry;
        double scale;
        const std::vector<ColorStop>* stops;
    } const cases[] = {
        {QRectF(10, 10, 120, 60), 8, {70, 43}, 84, 48, 1, &opaque},
        {QRectF(10.4, 9.7, 80, 50), 12, {40, 30}, 20, 18, 1, &opaque},
        {QRectF(10, 10, 100, 40), 0, {80, 20}, 45, 40, 2, &opaque},
        {QRectF(10.3, 10.6, 90, 50), 6, {55, 38}, 63, 40, 1.25, &translucent},
    };
    for (const Case& c : cases) {
        Canvas drawn(160, 100, c.scale), reference(160, 100, c.scale);
        // Both canvases start from the same opaque colour, so the translucent case has something
        // to blend with and a wrong opacity shows up in the colour channels.
        drawn.image.fill(0xFF203040);
        reference.image.fill(0xFF203040);
        FillRoundRectRadialGlow(drawn.painter, c.rect, c.radius, float(c.centre.x()),
                                float(c.centre.y()), c.rx, c.ry, *c.stops);
        ClippedRadialGlow(reference.painter, c.rect, c.radius, c.centre, c.rx, c.ry, *c.stops);
        drawn.painter.end();
        reference.painter.end();
        int worst = 0;
        for (int y = 0; y < drawn.image.height(); ++y) {
            for (int x = 0; x < drawn.image.width(); ++x) {
                worst = std::max(worst, twtest::ChannelDifference(drawn.image.pixel(x, y),
                                                                  reference.image.pixel(x, y)));
            }
        }
        // The clip's edge and the fill's edge are antialiased a few levels apart; a wrong colour
        // past the ellipse, or a second layer under translucent stops, differs by far more.
        EXPECT_LE(worst, 8) << c.rect.x() << " scale " << c.scale;
    }
}

TEST(Fills, ScanlinesRepeatTwoRowsOnTwoRowsOff) {
    // The textures outlive a test, so the count below is only meaningful from an empty start. The
    // second, identical fill must reuse the first one's texture.
    ClearScanlineTextures();
    Canvas c(8, 16);
    DrawScanlineFill(c.painter, QRectF(0, 3, 8, 12), 0, 0xFF00FF00);
    DrawScanlineFill(c.painter, QRectF(0, 3, 8, 12), 0, 0xFF00FF00);
    EXPECT_EQ(ScanlineTextureCount(), 1u);
    for (int y = 3; y < 15; ++y) {
        // The pattern starts at the top of the rect, not of the canvas: rows 3 and 4 are lit, 5
        // and 6 are not, and row 7 begins the next repeat.
        const bool lit = ((y - 3) % 4) < 2;
        EXPECT_EQ(Alpha(c.Pixel(4, y)), lit ? 255 : 0) << "row " << y;
    }
    EXPECT_EQ(Alpha(c.Pixel(4, 2)), 0);
}

TEST(Fills, RadialGlowShowsFirstStopAtCentreAndLastOutside) {
    Canvas c(100, 60);
    FillRoundRectRadialGlow(c.painter, QRectF(0, 0, 100, 60), 0, 50, 30, 30, 20,
                            {{0, 0xFFFF0000}, {1, 0xFF0000FF}});
    const QRgb centre = c.Pixel(50, 30);
    // The pixel's centre lies half a unit off the glow's centre, about 3 percent of the way to the
    // rim, so red is near 247 and not exactly 255.
    EXPECT_GT(qRed(centre), 240);
    EXPECT_LT(qBlue(centre), 15);
    EXPECT_EQ(c.Pixel(2, 2), 0xFF0000FFu);
    // The ellipse is 20 units high on each side of y 30 and ends at 50, so row 55 shows the last
    // stop.
    EXPECT_EQ(c.Pixel(50, 55), 0xFF0000FFu);
}

// The glow as four outlines a quarter of the spread apart, each stroked half the spread wide.
void StrokedGlow(QPainter& p, const QRectF& rect, float radius, Argb color, float spread) {
    // With a spread of 12 the outlines lie 12, 9, 6 and 3 units out and the pen is 6 wide. They
    // cover 9 to 15, 6 to 12, 3 to 9 and 0 to 6, so neighbours overlap and nothing falls inside
    // the rect.
    const QPen pen = MakePen(WithAlpha(color, std::uint8_t(AlphaOf(color) * 0.2f)), spread / 2);
    for (int n = 4; n >= 1; --n) {
        const float g = float(n) * spread / 4;
        p.strokePath(RoundedRectPath(GrowRect(rect, g), radius + g), pen);
    }
}

TEST(Glow, LooksLikeFourStrokedOutlines) {
    struct Case {
        QRectF rect;
        float radius, spread;
        double scale;
    } const cases[] = {{QRectF(20, 20, 60, 30), 14, 12, 1},
                       {QRectF(20.4, 19.7, 50, 24), 12, 8, 1},
                       {QRectF(30, 30, 40, 40), 0, 10, 1},
                       {QRectF(20, 20, 60, 30), 14, 12, 2},
                       {QRectF(25, 25, 12, 12), 6, 6, 1.5}};
    for (const Case& c : cases) {
        Canvas filled(240, 240, c.scale), stroked(240, 240, c.scale);
        DrawGlow(filled.painter, c.rect, c.radius, 0xFF3DE9FF, c.spread);
        StrokedGlow(stroked.painter, c.rect, c.radius, 0xFF3DE9FF, c.spread);
        filled.painter.end();
        stroked.painter.end();
        // The stroker's offsets of the corner arcs fall a little short; elsewhere the bands are
        // the same to the rounding of a blend.
        int worst = 0;
        // The glow reaches a quarter of its spread past the outermost outline. In the case at
        // scale 2 it ends at (80 + 15) * 2 = 190, so 240 pixels a side take in all of it.
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 240; ++x) {
                worst = std::max(worst, std::abs(qAlpha(filled.image.pixel(x, y)) -
                                                 qAlpha(stroked.image.pixel(x, y))));
            }
        }
        EXPECT_LE(worst, 40) << c.rect.x() << " scale " << c.scale;
        // Up through the middle of the top edge: every band's alpha.
        const int mid = int(c.rect.center().x() * c.scale);
        for (int y = 0; y < int(c.rect.y() * c.scale); ++y) {
            EXPECT_NEAR(qAlpha(filled.image.pixel(mid, y)), qAlpha(stroked.image.pixel(mid, y)), 2)
                << c.rect.x() << " scale " << c.scale << " row " << y;
        }
        // Two empty canvases would pass the comparisons above, so some ink is required half a
        // spread above the rect.
        EXPECT_GT(qAlpha(filled.image.pixel(mid, int((c.rect.y() - c.spread / 2) * c.scale))), 0);
        const QPointF centre = c.rect.center() * c.scale;
        EXPECT_EQ(qAlpha(filled.image.pixel(centre.toPoint())), 0) << "nothing inside the rect";
    }
}

TEST(Glow, PensUseAFifthOfTheAlphaAndHoverRules) {
    Canvas c(100, 100);
    {
        // Each block has its own recorder, so the counts in it cover only the calls made there.
        ScopedPaintRecording rec;
        DrawGlow(c.painter, QRectF(20, 20, 40, 40), 4, 0xFF000000, 8);
        const auto glows = rec.recording().Find(PaintOp::Glow);
        ASSERT_EQ(glows.size(), 1u);
        EXPECT_EQ(AlphaOf(glows[0].color), 51);
    }
    {
        ScopedPaintRecording rec;
        // An amount as small as 0.002 with the flag off draws nothing, while the flag alone draws
        // one dark layer even at amount 0.
        DrawHoverHighlight(c.painter, QRectF(10, 10, 30, 20), 10, 0xFF3DE9FF, 0.002f, false, 0.1f);
        EXPECT_TRUE(rec.recording().records().empty());
        DrawHoverHighlight(c.painter, QRectF(10, 10, 30, 20), 10, 0xFF3DE9FF, 0, true, 0.1f);
        ASSERT_EQ(rec.recording().records().size(), 1u);
        EXPECT_EQ(rec.recording().records()[0].color, 0x28000000u);
    }
    {
        ScopedPaintRecording rec;
        DrawHoverHighlight(c.painter, QRectF(10, 10, 30, 20), 10, 0x803DE9FF, 0.5f, false, 0.2f);
        const auto glows = rec.recording().Find(PaintOp::Glow);
        ASSERT_EQ(glows.size(), 1u);
        // The alpha is cut to a whole number after each step: 128 * 0.5 is 64, and 64 * 0.2 is
        // 12.8, which becomes 12.
        EXPECT_EQ(AlphaOf(glows[0].color), int(std::trunc(int(0x80 * 0.5f) * 0.2f)));
        const auto fills = rec.recording().Find(PaintOp::Fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, WithAlpha(0xFFFFFF, 25));
    }
    EXPECT_EQ(MakeArgb(255, 229, 59, 0.6f), 0x99FFE53Bu);
    EXPECT_EQ(MakeArgb(226, 244, 255, 1), 0xFFE2F4FFu);
    // An opacity below zero counts as 0 and the colour channels are kept.
    EXPECT_EQ(MakeArgb(1, 2, 3, -2), 0x00010203u);
}

TEST(Effects, ProgressStripesNeedMoreThanOneUnitOfFill) {
    Canvas c(120, 40);
    ScopedPaintRecording rec;
    DrawProgressStripes(c.painter, QRectF(0, 0, 90, 20), 0, 1.0f);
    // One percent of 90 units is 0.9, which is not more than one unit, so this call records
    // nothing, just like zero percent.
    DrawProgressStripes(c.painter, QRectF(0, 0, 90, 20), 1, 1.0f);
    EXPECT_TRUE(rec.recording().records().empty());
    DrawProgressStripes(c.painter, QRectF(0, 0, 90, 20), 250, 1.0f);
    const auto stripes = rec.recording().Find(PaintOp::Fill, "ProgressStripes");
    ASSERT_EQ(stripes.size(), 1u);
    EXPECT_FLOAT_EQ(stripes[0].rect.width(), 90) << "percent above 100 fills as 100";
}

TEST(Effects, SpinnerHeadTurnsWithTime) {
    Canvas c(80, 80);
    // A recorder made anew for each call keeps the dots of one moment apart from those of another.
    auto dots = [&](float t) {
        ScopedPaintRecording rec;
        DrawSpinner(c.painter, QRectF(0, 0, 80, 80), t);
        return rec.recording().Find(PaintOp::Fill, "SpinnerDot");
    };
    const auto at0 = dots(0);
    ASSERT_EQ(at0.size(), 8u);
    EXPECT_FLOAT_EQ(at0[0].size, 7);
    EXPECT_EQ(AlphaOf(at0[0].color), 255);
    EXPECT_NEAR(at0[0].rect.center().x(), 40, 1e-4);
    EXPECT_NEAR(at0[0].rect.center().y(), 40 - 17, 1e-4);
    // A dot shrinks by up to 3.5 and fades with its distance behind the head, measured as part of
    // a turn. At time 0 dot 7 is one eighth behind, at size 6.5625, and dot 1 is seven eighths
    // behind, at 3.9375.
    EXPECT_FLOAT_EQ(at0[7].size, 7 - 3.5f * 0.125f);
    EXPECT_FLOAT_EQ(at0[1].size, 7 - 3.5f * 0.875f);
    EXPECT_EQ(AlphaOf(at0[1].color), int(std::trunc((1 - 0.8f * 0.875f) * 255)));
    // The head makes 1.4 turns per unit of time, so this is a quarter turn, which brings it to dot
    // 2 of the 8.
    const auto quarter = dots(0.25f / 1.4f);
    EXPECT_NEAR(quarter[2].size, 7, 1e-3);
    // Pixel probe: the head dot is drawn at the top of the circle.
    Canvas probe(80, 80);
    DrawSpinner(probe.painter, QRectF(0, 0, 80, 80), 0);
    EXPECT_GT(Alpha(probe.Pixel(40, 23)), 200);
    EXPECT_EQ(Alpha(probe.Pixel(40, 5)), 0);
}

TEST(Effects, SparklesAreAPureFunctionOfTheSeed) {
    auto stars = [](float seed, int count) {
        Canvas c(200, 60);
        ScopedPaintRecording rec;
        DrawSparkles(c.painter, QRectF(0, 0, 200, 60), count, seed, 10);
        return rec.recording().Find(PaintOp::Fill, "Star");
    };
    // The same seed must give the same stars on every call, so that repainting does not make them
    // jump. Another seed has to move at least the first star.
    const auto a = stars(3, 5), b = stars(3, 5), d = stars(4, 5);
    ASSERT_EQ(a.size(), 5u);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].rect, b[i].rect);
    EXPECT_NE(a[0].rect, d[0].rect);
    EXPECT_EQ(a[0].color, 0xFFFFEC8Cu);
    EXPECT_EQ(a[1].color, 0xFFFFFCE2u);
    EXPECT_TRUE(stars(3, 0).empty());
}

TEST(Blits, PixelAlignedSnapsToDevicePixelsAndAlphaNearOneIsExact) {
    QImage dot(2, 2, QImage::Format_ARGB32_Premultiplied);
    dot.fill(QColor(255, 0, 0, 255));
    Canvas a(10, 10, 1.5), b(10, 10, 1.5);
    DrawImagePixelAligned(a.painter, &dot, QPointF(2.9, 1.1));  // device (4.35, 1.65) -> (4, 2)
    // An opacity this close to 1 must give exactly the pixels of the plain call, as the comparison
    // of the two images below requires.
    DrawImagePixelAlignedAlpha(b.painter, &dot, QPointF(2.9, 1.1), 0.999f);
    EXPECT_EQ(a.Pixel(4, 2), 0xFFFF0000u);
    // The image keeps its own 2 x 2 device pixels at scale 1.5, so it covers columns 4 and 5 and
    // nothing beside them.
    EXPECT_EQ(a.Pixel(5, 3), 0xFFFF0000u);
    EXPECT_EQ(Alpha(a.Pixel(3, 2)), 0);
    EXPECT_EQ(Alpha(a.Pixel(6, 2)), 0);
    EXPECT_EQ(a.image, b.image);
    Canvas faint(10, 10);
    // Although 0.004 * 255 is about one level of alpha, nothing may be drawn for it.
    DrawImagePixelAlignedAlpha(faint.painter, &dot, QPointF(0, 0), 0.004f);
    EXPECT_EQ(Alpha(faint.Pixel(0, 0)), 0);
    Canvas half(10, 10);
    DrawImagePixelAlignedAlpha(half.painter, &dot, QPointF(0, 0), 0.5f);
    EXPECT_NEAR(Alpha(half.Pixel(0, 0)), 128, 2);
}

TEST(Blits, ImageAlphaBrightensThroughACachedPass) {
    // Brightened copies are kept between calls. After clearing, two equal draws must leave one
    // copy, and the grey of 100 becomes 100 * 1.45 = 145.
    ClearBrightenedImages();
    QImage grey(4, 4, QImage::Format_ARGB32_Premultiplied);
    grey.fill(QColor(100, 100, 100, 255));
    Canvas c(4, 4);
    DrawImageAlpha(c.painter, &grey, QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4), 1, 1.45f);
    DrawImageAlpha(c.painter, &grey, QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4), 1, 1.45f);
    EXPECT_EQ(BrightenedImageCount(), 1u);
    EXPECT_NEAR(qRed(c.Pixel(1, 1)), 145, 1);
    Canvas none(4, 4);
    // A null image is accepted and draws nothing, and so does an opacity of 0.004, which leaves
    // the canvas clear.
    DrawImageAlpha(none.painter, nullptr, QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4), 1, 1);
    DrawImageAlpha(none.painter, &grey, QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4), 0.004f, 1);
    EXPECT_EQ(Alpha(none.Pixel(1, 1)), 0);
}

TEST(ColorMatrices, GreyAndOpacity) {
    QImage red(1, 1, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0, 255));
    const QRgb g = qUnpremultiply(ApplyColorMatrix(red, ColorMatrix::Greyscale(0.5f)).pixel(0, 0));
    EXPECT_EQ(qAlpha(g), 128);
    // Red adds about 0.299 of its value to the grey, so 255 gives 76. The tolerance takes up the
    // rounding of premultiplying at alpha 128 and back.
    EXPECT_NEAR(qRed(g), 76, 2);
    EXPECT_EQ(qRed(g), qGreen(g));
    const QRgb o = qUnpremultiply(ApplyColorMatrix(red, ColorMatrix::Opacity(0.25f)).pixel(0, 0));
    // A quarter of 255 is 63.75, rounded to 64. Opacity changes the alpha alone, so the red is
    // still 255 once the premultiplication is undone.
    EXPECT_EQ(qAlpha(o), 64);
    EXPECT_EQ(qRed(o), 255);
}

}  // namespace
