// The halo against what it stands in for: the same label stroked with each round-join pen and
// then filled opaque must come out the same to the eye (a few levels at the bands' rims).
#include "window/toolkit/path_halo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/pixel_difference.h"
#include "tests/window/toolkit/gui_environment.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/text.h"

namespace {

using namespace lodestar;
using twtest::Canvas;

constexpr Argb kBack = 0xFF09386C;
constexpr Argb kFace = 0xFFBEF4FF;

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int m = twtest::ChannelDifference(a.pixel(x, y), b.pixel(x, y));
            d.largest = std::max(d.largest, m);
            sum += m;
        }
    }
    d.mean = sum / double(a.width() * a.height());
    return d;
}

struct Label {
    const char* text;
    float em;
    double scale;
    QPointF at;  // fractional positions put the outline between pixels
    Argb color;
};

class PathHaloLooksLikeTheStrokes : public ::testing::TestWithParam<Label> {};

// Paints the label on the back colour, its halo drawn by draw, then the face on top.
QImage Paint(const Label& l, const std::function<void(QPainter&, const QPainterPath&)>& draw,
             const QTransform& extra = {}) {
    Canvas c(int(420 * l.scale), int(90 * l.scale), l.scale);
    c.painter.fillRect(QRectF(0, 0, 420, 90), ToQColor(kBack));
    c.painter.setWorldTransform(extra, true);
    const QPainterPath path =
        DisplayTextPath(QString::fromUtf8(l.text), l.em, QRectF(l.at, QSizeF(380, 60)), AlignNear,
                        AlignCenter, false);
    draw(c.painter, path);
    c.painter.fillPath(path, QBrush(ToQColor(kFace)));
    c.painter.end();
    return c.image;
}

void Strokes(QPainter& p, const QPainterPath& path, Argb color) {
    for (float w : {16.0f, 9.0f, 4.0f}) p.strokePath(path, MakeRoundJoinPen(color, w));
}

TEST_P(PathHaloLooksLikeTheStrokes, WithinAFewLevels) {
    const Label& l = GetParam();
    const QImage stroked =
        Paint(l, [&](QPainter& p, const QPainterPath& path) { Strokes(p, path, l.color); });
    const QImage halo = Paint(l, [&](QPainter& p, const QPainterPath& path) {
        DrawPathHalo(p, path, l.color, {16.0f, 9.0f, 4.0f});
    });
    const Difference d = Compare(stroked, halo);
    // The bands hold their strength everywhere; only a band's rim pixels may stray, by at most
    // the band's strength (the pens' offset curves are themselves approximate on glyph curves).
    EXPECT_LE(d.largest, AlphaOf(l.color) + 8) << l.text;
    EXPECT_LT(d.mean, 0.35) << l.text;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, PathHaloLooksLikeTheStrokes,
    ::testing::Values(Label{"CINDER GATE", 30, 1, QPointF(10, 15), 0x213DE9FF},
                      Label{"GLASSWING CALDERA", 30, 2, QPointF(10.3, 14.6), 0x213DE9FF},
                      Label{"DLC", 34, 1, QPointF(120.5, 15.25), 0x213DE9FF},
                      Label{"ASHFALL & O.R.B.S", 22, 1.5, QPointF(10.7, 15.4), 0x80FF8040}));

TEST(PathHalo, KeepsToThePaintersClip) {
    const Label l{"LODESTAR FOUNDRY", 30, 1, QPointF(10, 15), 0xFF3DE9FF};
    Canvas c(420, 90);
    c.painter.setClipRect(QRectF(0, 0, 150, 90));
    DrawPathHalo(c.painter,
                 DisplayTextPath(QString::fromUtf8(l.text), l.em, QRectF(l.at, QSizeF(380, 60)),
                                 AlignNear, AlignCenter, false),
                 l.color, {16.0f});
    c.painter.end();
    int inside = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 420; ++x) {
            if (qAlpha(c.image.pixel(x, y)) == 0) continue;
            EXPECT_LT(x, 150) << "painted outside the clip at " << x << "," << y;
            ++inside;
        }
    }
    EXPECT_GT(inside, 0);
}

// A turned label has no even pixel distance: it is stroked, exactly as the pens would.
TEST(PathHalo, TurnedPainterStrokes) {
    const Label l{"CINDER GATE", 30, 1, QPointF(30, 15), 0x213DE9FF};
    QTransform turn;
    turn.rotate(7);
    const QImage stroked = Paint(
        l, [&](QPainter& p, const QPainterPath& path) { Strokes(p, path, l.color); }, turn);
    const QImage halo = Paint(
        l,
        [&](QPainter& p, const QPainterPath& path) {
            DrawPathHalo(p, path, l.color, {16.0f, 9.0f, 4.0f});
        },
        turn);
    EXPECT_EQ(Compare(stroked, halo).largest, 0);
}

}  // namespace
