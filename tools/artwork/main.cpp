// tw-artwork: paints the launcher's own artwork at build time, in the launcher's palette and
// its display face, and writes each picture as a PNG named after its resource:
//
//   tw-artwork --font LeagueSpartan-Black.otf --out DIR
//
//   101                    the launcher artwork, 2048 x 1024 (dusk over the Tamblewick isles)
//   107                    the logo, 400 x 100, transparent (drawn on the top bar)
//   ICON                   the window icon, 256 x 256
//   HOME_NAV_*_ON          hover art of the Home page's site links, 266 x 28
//   HOME_PLAYNOW_ON        hover art of the Play button, 307 x 62
//
// Everything is drawn from shapes, gradients and lettering; a fixed seed keeps every build's
// pictures identical.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRawFont>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <random>

#include "window/toolkit/palette.h"

using lodestar::Argb;
using lodestar::Palette;
using lodestar::ToQColor;

namespace {

// Builds every picture in memory with QPainter and then saves them one by one. The font given on
// the command line becomes one Lettering object, which turns words into outlines for the pictures
// that carry text; small helpers add stars, hills, pines and the emblem to whatever painter they
// are given. Each picture is laid down from back to front, so the order of the calls is the
// composition, and a shape moved up or down in a function changes what covers what.
constexpr double kPi = 3.14159265358979;

QColor C(Argb argb) { return ToQColor(argb); }

// Swaps the top byte of an 0xAARRGGBB colour for alpha, which must be 0 to 255. For example
// CA(0xFFAEEFFF, 48) gives 0x30AEEFFF.
QColor CA(Argb argb, int alpha) { return ToQColor((argb & 0x00FFFFFFu) | (Argb(alpha) << 24)); }

QImage NewImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, the parts no shape covers would
    // hold garbage instead of being transparent.
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to one painter, so this is called for each new one; without antialiasing the
// curves and letter edges would be jagged.
void Quality(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Lettering in the display face.
class Lettering {
  public:
    // The font is loaded once at 256 pixels, and other sizes are scaled from its outlines by em /
    // 256. Hinting is off because it would fit the outlines to the pixel grid of the 256 size, not
    // of the size drawn. Needs a running QGuiApplication.
    explicit Lettering(const QByteArray& bytes) : raw_(bytes, 256, QFont::PreferNoHinting) {}
    bool ok() const { return raw_.isValid(); }
    // The width of text at size em without tracking, which Centred adds itself. It uses the same
    // kerned advances as Path, so that the measured and the drawn width agree. Advances adding up
    // to 512 give 76 at em 38.
    double Advance(const QString& text, double em) const {
        double total = 0;
        const auto glyphs = raw_.glyphIndexesForString(text);
        for (const QPointF& a : raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances))
            total += a.x();
        return total * em / 256.0;
    }
    // The outline of text with the baseline starting at origin, tracking added between letters.
    QPainterPath Path(const QString& text, double em, QPointF origin, double tracking = 0) const {
        QPainterPath path;
        // With the default odd-even rule, places where neighbouring letters overlap would turn
        // into holes.
        path.setFillRule(Qt::WindingFill);
        const auto glyphs = raw_.glyphIndexesForString(text);
        const auto advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
        double pen = 0;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            QTransform t;
            // Qt applies the later call first: the glyph is scaled, then moved. The pen position
            // is therefore in final pixels and is not scaled again.
            t.translate(origin.x() + pen, origin.y());
            t.scale(em / 256.0, em / 256.0);
            path.addPath(t.map(raw_.pathForGlyph(glyphs[i])));
            // The tracking added after the last glyph has no effect, as nothing is placed behind
            // it.
            pen += advances[i].x() * em / 256.0 + tracking;
        }
        return path;
    }
    // The path centred on (cx, baseline).
    QPainterPath Centred(const QString& text, double em, double cx, double baseline,
                         double tracking = 0) const {
        // Tracking lies between letters, so n letters have n - 1 gaps: "PLAY NOW" with 1.5 adds 7
        // times 1.5, or 10.5 pixels. This counts characters and so expects one glyph for each.
        const double w = Advance(text, em) + tracking * (text.size() - 1);
        return Path(text, em, QPointF(cx - w / 2, baseline), tracking);
    }

  private:
    QRawFont raw_;
};

// Round joins keep a wide outline from growing spikes at the sharp corners of letters and stars.
QPen RoundPen(const QBrush& brush, double width) {
    QPen pen(brush, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Gold display lettering: soft halo, umber outline, three-colour gold face.
void PaintGoldText(QPainter& p, const QPainterPath& path, double em) {
    const QRectF b = path.boundingRect();
    // Strokes are centred on the letter's edge, so the face filled last hides their inner half. At
    // em 38 the halo is about 16 wide and the outline 6.5, of which about 3.2 shows. The minimum
    // of 2.5 takes over below an em of roughly 15.
    p.strokePath(path, RoundPen(CA(0xFFFFD54A, 0x40), 0.42 * em));
    p.strokePath(path, RoundPen(C(Palette.Umber), std::max(0.17 * em, 2.5)));
    // The gradient runs over the height of this text's own outline, so the colours fit any size.
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setStops({{0, C(0xFFFFFAD6)}, {0.5, C(0xFFFFDC6E)}, {1, C(0xFFE8A024)}});
    p.fillPath(path, g);
}

// An eight-point star with a halo, as the launcher's twinkles.
void PaintStar(QPainter& p, QPointF c, double r, const QColor& color, double inner = 0.26) {
    QPolygonF points;
    for (int i = 0; i < 8; ++i) {
        // The angle starts at minus a quarter turn, which is straight up because y grows
        // downwards. Even corners lie at r and odd ones at inner * r: long tips up, right, down
        // and left with a short corner between each pair. With r 120 and inner 0.2 the short
        // corners are 24 from the centre.
        const double a = i * kPi / 4 - kPi / 2;
        const double d = (i % 2 == 0) ? r : inner * r;
        points << QPointF(c.x() + d * std::cos(a), c.y() + d * std::sin(a));
    }
    QRadialGradient halo(c, r * 0.9);
    QColor h = color;
    // Only the alpha falls towards the rim of the halo, while the colour stays the same, so the
    // halo ends without a visible edge.
    h.setAlpha(90);
    halo.setColorAt(0, h);
    h.setAlpha(0);
    halo.setColorAt(1, h);
    // The painter is left without a pen and with the star's colour as its brush; callers that draw
    // shapes afterwards set what they need.
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, r * 0.9, r * 0.9);
    p.setBrush(color);
    p.drawPolygon(points);
}

// A ridge of hills: a smooth random skyline between y0 and y0 - amplitude, filled to the bottom.
QPainterPath Ridge(std::mt19937& rng, double width, double height, double y0, double amplitude,
                   int peaks) {
    // Each call takes peaks + 1 numbers from the shared generator, so a different peak count also
    // changes everything random that is painted later.
    std::uniform_real_distribution<double> u(0, 1);
    QPainterPath path;
    path.moveTo(0, height);
    std::vector<QPointF> pts;
    for (int i = 0; i <= peaks; ++i) {
        // Points 0 to peaks put one on each side edge, so the skyline spans the full width. peaks
        // must not be 0, as it is the divisor.
        const double x = width * i / peaks;
        // A point rises between 35 and 100 percent of the amplitude above y0. With y0 735 and
        // amplitude 150, y lies between 585 and 682.5.
        pts.emplace_back(x, y0 - amplitude * (0.35 + 0.65 * u(rng)));
    }
    path.lineTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) {
        const QPointF a = pts[i - 1], b = pts[i];
        const double mx = (a.x() + b.x()) / 2;
        // Both control points sit halfway across, each at the height of its own end. The curve is
        // therefore level at every point, and neighbouring pieces join without a kink.
        path.cubicTo(QPointF(mx, a.y()), QPointF(mx, b.y()), b);
    }
    path.lineTo(width, height);
    path.closeSubpath();
    return path;
}

// base is the y of the foot and h the full height, trunk included; all other measures are
// fractions of h, so pines of any size keep their proportions.
void PaintPine(QPainter& p, double x, double base, double h, const QColor& color) {
    QPainterPath tree;
    const double w = h * 0.36;
    for (int tier = 0; tier < 3; ++tier) {
        // Each tier starts lower and is wider than the one above. For base 1000 and h 100 the
        // tiers run from 900 to 956, 922 to 972 and 944 to 988, with widths of 19.8, 28.8 and
        // 37.8.
        const double top = base - h + tier * h * 0.22;
        const double bottom = base - h * 0.12 - (2 - tier) * h * 0.16;
        const double tw = w * (0.55 + tier * 0.25);
        tree.moveTo(x, top);
        tree.lineTo(x + tw / 2, bottom);
        tree.lineTo(x - tw / 2, bottom);
        tree.closeSubpath();
    }
    tree.addRect(QRectF(x - w * 0.06, base - h * 0.14, w * 0.12, h * 0.14));
    p.fillPath(tree, color);
}

QImage PaintArtwork() {
    // Only part of the scene scales with these: glow radii, ridge heights, the mist and the
    // tower's height are plain pixels, so another size means adjusting those too.
    const int W = 2048, H = 1024;
    QImage image = NewImage(W, H);
    QPainter p(&image);
    Quality(p);
    // One generator feeds the stars, peaks, ridges, pines, twinkles and fireflies in turn. Adding
    // or removing a single draw changes every random shape painted after it.
    std::mt19937 rng(20261225);
    std::uniform_real_distribution<double> u(0, 1);

    // Sky: night blue above, the accent blue, then a warm band at the horizon.
    QLinearGradient sky(0, 0, 0, H);
    sky.setStops({{0.0, C(0xFF020C1C)},
                  {0.25, C(0xFF06264A)},
                  {0.5, C(0xFF0F4F8A)},
                  {0.64, C(0xFF3C7DB0)},
                  {0.72, C(0xFFE89A52)},
                  {0.78, C(0xFF6A3A4A)},
                  {1.0, C(0xFF04182F)}});
    p.fillRect(image.rect(), sky);

    // Field stars, denser and smaller towards the top.
    for (int i = 0; i < 420; ++i) {
        // A power above 1 pulls the values towards 0, the top edge: a draw of 0.5 gives y of about
        // 209 instead of 317.
        const double x = u(rng) * W, y = std::pow(u(rng), 1.6) * H * 0.62;
        // The cube makes large stars rare: a draw of 0.5 gives a radius of 0.9, while the largest
        // possible is 3.
        const double r = 0.6 + std::pow(u(rng), 3) * 2.4;
        QColor c = (i % 5 == 0) ? C(0xFFFFF3C0) : C(Palette.Text);
        // y stays below 0.62 H and is divided by 0.7 H, so the last factor remains positive and
        // the opacity lies between 0.35 and 0.95; stars fade towards the horizon.
        c.setAlphaF(0.35 + 0.6 * u(rng) * (1 - y / (H * 0.7)));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // Aurora ribbons in the accent, sky and purple colours.
    struct Ribbon {
        Argb color;
        double y, amp, phase, thickness;
    } ribbons[] = {{Palette.Accent, 250, 70, 0.3, 120},
                   {Palette.Purple, 200, 55, 2.1, 90},
                   {Palette.Green, 300, 40, 4.0, 60}};
    for (const auto& r : ribbons) {
        QPainterPath band;
        const int steps = 64;
        // The first pass follows the upper edge from left to right and the second returns along
        // the lower edge, so the closed outline does not cross itself.
        for (int i = 0; i <= steps; ++i) {
            const double x = W * i / double(steps);
            const double y = r.y + r.amp * std::sin(x / W * 2.6 * kPi + r.phase);
            if (i == 0)
                band.moveTo(x, y);
            else
                band.lineTo(x, y);
        }
        for (int i = steps; i >= 0; --i) {
            const double x = W * i / double(steps);
            // The lower edge is the same wave plus a thickness that swings between 20 and 100
            // percent of the ribbon's value, 24 to 120 for the first one. It never reaches 0, so
            // the band never pinches shut.
            const double y = r.y + r.amp * std::sin(x / W * 2.6 * kPi + r.phase) +
                             r.thickness * (0.6 + 0.4 * std::sin(x / W * 5 * kPi + r.phase));
            band.lineTo(x, y);
        }
        band.closeSubpath();
        // Covers the band's whole possible height, 180 to 440 for the first ribbon, so both edges
        // fade out wherever the wave goes.
        QLinearGradient g(0, r.y - r.amp, 0, r.y + r.amp + r.thickness);
        g.setColorAt(0, CA(r.color, 0));
        g.setColorAt(0.45, CA(r.color, 46));
        g.setColorAt(1, CA(r.color, 0));
        p.fillPath(band, g);
    }

    // Last light of the sunset low behind the far mountains.
    {
        // The gradient's radius equals that of the circle drawn with it, and its alpha is 0 there,
        // so no rim shows. The other glows in the scene are built the same way.
        QRadialGradient dusk(QPointF(W * 0.2, 640), 700);
        dusk.setStops({{0, CA(0xFFFFA23A, 170)},
                       {0.3, CA(0xFFFF82D8, 80)},
                       {0.6, CA(0xFFB98CFF, 30)},
                       {1, CA(0xFFB98CFF, 0)}});
        p.setPen(Qt::NoPen);
        p.setBrush(dusk);
        p.drawEllipse(QPointF(W * 0.2, 640), 700, 700);
    }

    // The Lodestar itself: a great glow, light rays and the star.
    const QPointF star(W * 0.74, H * 0.25);
    {
        QRadialGradient glow(star, 520);
        glow.setStops({{0, CA(0xFFFFF6C4, 170)},
                       {0.12, CA(0xFFFFDC6E, 110)},
                       {0.4, CA(Palette.Accent, 40)},
                       {1, CA(Palette.Accent, 0)}});
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(star, 520, 520);
        for (int i = 0; i < 16; ++i) {
            // Sixteen rays, 22.5 degrees apart; the added 0.1 turns them slightly so that they do
            // not line up with the tips of the star.
            const double a = i * kPi / 8 + 0.1;
            const double len = (i % 2 == 0) ? 620 : 380;
            QPainterPath ray;
            ray.moveTo(star);
            // Each ray opens 0.035 radians to either side, which makes a long one about 43 pixels
            // wide at its end.
            ray.lineTo(star + QPointF(len * std::cos(a - 0.035), len * std::sin(a - 0.035)));
            ray.lineTo(star + QPointF(len * std::cos(a + 0.035), len * std::sin(a + 0.035)));
            ray.closeSubpath();
            // A gradient for each ray, because long and short rays must both fade to nothing at
            // their own end.
            QRadialGradient rg(star, len);
            rg.setColorAt(0, CA(0xFFFFF0A0, 70));
            rg.setColorAt(1, CA(0xFFFFF0A0, 0));
            p.fillPath(ray, rg);
        }
        PaintStar(p, star, 120, C(0xFFFFFCE6), 0.2);
        // A smaller pure white star on top makes the core look brighter than the tips.
        PaintStar(p, star, 58, C(0xFFFFFFFF), 0.3);
    }

    // Far peaks with snow lit by the Lodestar, then rounded ridges, darker in front.
    {
        QPainterPath peaks;
        peaks.moveTo(0, H);
        std::vector<QPointF> tops;
        double x = 0;
        while (x < W + 200) {
            // Points are added in pairs, a summit and then the valley to its right, and the snow
            // loop relies on this: even indexes are summits. The valley is at most 140 further on
            // and the next summit at least 170, so the outline always moves to the right.
            tops.emplace_back(x, 470 + u(rng) * 150);
            tops.emplace_back(x + 60 + u(rng) * 80, 600 + u(rng) * 80);
            x += 170 + u(rng) * 140;
        }
        for (const QPointF& t : tops) peaks.lineTo(t);
        peaks.lineTo(W, H);
        peaks.closeSubpath();
        QLinearGradient g(0, 460, 0, 760);
        g.setColorAt(0, C(0xFF5C80AE));
        g.setColorAt(1, C(0xFF2A4E7A));
        p.fillPath(peaks, g);
        // Snow caps: the upper part of each peak, lit from the right.
        for (size_t i = 0; i + 1 < tops.size(); i += 2) {
            const QPointF top = tops[i], valley = tops[i + 1];
            // The first summit has no valley on its left, so one is assumed 120 pixels away at the
            // height of its right valley.
            const QPointF prev = i >= 1 ? tops[i - 1] : QPointF(top.x() - 120, valley.y());
            QPainterPath cap;
            cap.moveTo(top);
            // The cap reaches 30 percent down the right slope and 22 percent down the left, with a
            // point between them that breaks up the lower edge. A summit at (500, 500) with its
            // valley at (600, 640) gives (530, 542) and then (512, 535.2).
            cap.lineTo(top + (valley - top) * 0.3);
            cap.lineTo(top + (valley - top) * 0.18 + QPointF(-6, 10));
            cap.lineTo(top + (prev - top) * 0.22);
            cap.closeSubpath();
            p.fillPath(cap, CA(0xFFEAF8FF, 150));
        }
        p.strokePath(peaks, QPen(CA(0xFFAEEFFF, 60), 2));
    }
    // Painted in list order, so the lower and darker second ridge covers the foot of the first.
    struct Layer {
        double y0, amp;
        int peaks;
        Argb top, bottom;
    } layers[] = {{735, 150, 12, 0xFF22507F, 0xFF2E5A86}, {800, 110, 15, 0xFF0F3258, 0xFF123A62}};
    for (const auto& l : layers) {
        const QPainterPath ridge = Ridge(rng, W, H, l.y0, l.amp, l.peaks);
        // Starts at the highest point the ridge can reach, so the top colour lies along the
        // skyline.
        QLinearGradient g(0, l.y0 - l.amp, 0, H);
        g.setColorAt(0, C(l.top));
        g.setColorAt(1, C(l.bottom));
        p.fillPath(ridge, g);
        p.strokePath(ridge, QPen(CA(0xFF8FDCF5, 40), 2));
    }
    // Mist over the valley.
    {
        // The gradient ends exactly at the edges of the rectangle with alpha 0, so the strip has
        // no hard border. Painted before the crag and tower, it leaves them clear.
        QLinearGradient mist(0, 720, 0, 860);
        mist.setColorAt(0, CA(0xFFAEEFFF, 0));
        mist.setColorAt(0.5, CA(0xFFAEEFFF, 48));
        mist.setColorAt(1, CA(0xFFAEEFFF, 0));
        p.fillRect(QRectF(0, 720, W, 140), mist);
    }

    // The lodestar tower on its crag at the right, windows lit gold.
    {
        // The tower is placed from its centre line tx, about 1638, and the crag's base level; move
        // these two and the crag and the tower's foot follow, but the top is fixed separately
        // below.
        const double tx = W * 0.80, base = 860;
        QPainterPath crag;
        crag.moveTo(tx - 330, H);
        crag.cubicTo(QPointF(tx - 240, base + 20), QPointF(tx - 160, base - 60),
                     QPointF(tx - 60, base - 70));
        crag.lineTo(tx + 90, base - 64);
        crag.cubicTo(QPointF(tx + 200, base - 40), QPointF(tx + 260, base + 40),
                     QPointF(tx + 380, H));
        crag.closeSubpath();
        p.fillPath(crag, C(0xFF071B33));
        const double top = 470;
        QPainterPath tower;
        // The foot at y 794 meets the crag's upper edge, which runs from 790 on the left to 796 on
        // the right.
        tower.moveTo(tx - 46, base - 66);
        tower.lineTo(tx - 30, top);
        tower.lineTo(tx + 30, top);
        tower.lineTo(tx + 46, base - 66);
        tower.closeSubpath();
        tower.addRect(QRectF(tx - 44, top - 18, 88, 20));
        QPainterPath roof;
        roof.moveTo(tx - 50, top - 18);
        roof.lineTo(tx, top - 120);
        roof.lineTo(tx + 50, top - 18);
        roof.closeSubpath();
        QLinearGradient stone(tx - 46, 0, tx + 46, 0);
        stone.setColorAt(0, C(0xFF0B2644));
        stone.setColorAt(0.7, C(0xFF123A62));
        stone.setColorAt(1, C(0xFF2D5F8E));
        p.fillPath(tower, stone);
        p.fillPath(roof, C(0xFF0A2040));
        p.strokePath(roof, QPen(CA(0xFFFFDC6E, 120), 3));
        // Beacon at the top, echoing the Lodestar.
        QRadialGradient beacon(QPointF(tx, top - 132), 90);
        beacon.setColorAt(0, CA(0xFFFFF0A0, 200));
        beacon.setColorAt(1, CA(0xFFFFD54A, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(beacon);
        p.drawEllipse(QPointF(tx, top - 132), 90, 90);
        PaintStar(p, QPointF(tx, top - 132), 26, C(0xFFFFFCE6));
        for (int i = 0; i < 5; ++i) {
            // The windows start at 510 and follow every 62 pixels; the fifth ends at 784, just
            // above the crag. A sixth would be painted over the rock.
            const double wy = top + 40 + i * 62;
            QPainterPath window;
            window.addRoundedRect(QRectF(tx - 8, wy, 16, 26), 8, 8);
            p.fillPath(window, C(i % 2 == 0 ? 0xFFFFD54A : 0xFFFFA23A));
            QRadialGradient light(QPointF(tx, wy + 13), 40);
            light.setColorAt(0, CA(0xFFFFD54A, 90));
            light.setColorAt(1, CA(0xFFFFD54A, 0));
            // Only the brush is set: the pen is still off from the star painted before, and the
            // path fills do not change it.
            p.setBrush(light);
            p.drawEllipse(QPointF(tx, wy + 13), 40, 40);
        }
    }

    // Front hills with a rim of light and pines.
    {
        // Painted after the tower, so the front hills cover the foot of the crag.
        const QPainterPath front = Ridge(rng, W, H, 900, 90, 7);
        QLinearGradient g(0, 810, 0, H);
        g.setColorAt(0, C(0xFF06203F));
        g.setColorAt(1, C(0xFF020B18));
        p.fillPath(front, g);
        p.strokePath(front, QPen(CA(Palette.Accent, 70), 3));
        for (int i = 0; i < 26; ++i) {
            // A pine that falls between about 1352 and 1946 is dropped, not moved, so fewer than
            // 26 may appear. A dropped one uses a single random number, so a change to the gap
            // also shifts the twinkles and fireflies.
            const double x = u(rng) * W;
            if (x > W * 0.66 && x < W * 0.95) continue;  // keep the crag clear
            PaintPine(p, x, 1000 + u(rng) * 30, 70 + u(rng) * 110, C(0xFF0B2C50));
        }
    }

    // Fireflies and a few twinkles across the scene.
    for (int i = 0; i < 28; ++i) {
        // Twinkles stay in the sky, between y 60 and 420; the fireflies below keep to 820 to 1000,
        // in front of the hills.
        const QPointF c(u(rng) * W, 60 + u(rng) * 360);
        PaintStar(p, c, 6 + u(rng) * 12, i % 3 == 0 ? C(0xFFFFEC8C) : C(0xFFFFFCE2));
    }
    for (int i = 0; i < 40; ++i) {
        const QPointF c(u(rng) * W, 820 + u(rng) * 180);
        QRadialGradient fly(c, 10);
        fly.setColorAt(0, CA(0xFFE2FF78, 220));
        fly.setColorAt(1, CA(0xFFE2FF78, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(fly);
        p.drawEllipse(c, 10, 10);
    }
    return image;
}

// The eight-point emblem of the launcher: a gold star in a blue disc with a gold rim.
void PaintEmblem(QPainter& p, QPointF c, double r) {
    // The gradient's centre is shifted up and to the left, which makes the flat disc look like a
    // lit dome.
    QRadialGradient disc(c + QPointF(-r * 0.25, -r * 0.3), r * 1.2);
    disc.setStops({{0, C(0xFF1E76BE)}, {0.55, C(0xFF09386C)}, {1, C(0xFF041C3A)}});
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(c, r, r);
    QLinearGradient rim(c.x(), c.y() - r, c.x(), c.y() + r);
    rim.setStops({{0, C(0xFFFFF0A0)}, {0.5, C(0xFFF6C33A)}, {1, C(0xFFB0740E)}});
    p.setBrush(Qt::NoBrush);
    // A pen of 0.12 r on a circle of 0.94 r covers 0.88 r to r, so the rim ends exactly at the
    // disc's edge and the emblem never exceeds r.
    p.setPen(QPen(QBrush(rim), r * 0.12));
    p.drawEllipse(c, r * 0.94, r * 0.94);
    QRadialGradient glow(c, r * 0.8);
    glow.setColorAt(0, CA(0xFFFFF6C4, 160));
    glow.setColorAt(1, CA(0xFFFFF6C4, 0));
    // Switches off the rim's pen, which would otherwise draw a gold ring around the glow.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, r * 0.8, r * 0.8);
    QPolygonF points;
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4 - kPi / 2;
        const double d = (i % 2 == 0) ? r * 0.72 : r * 0.2;
        points << QPointF(c.x() + d * std::cos(a), c.y() + d * std::sin(a));
    }
    QPainterPath star;
    star.addPolygon(points);
    // addPolygon leaves the outline open; without closing it, the stroke would lack a proper join
    // at the top tip.
    star.closeSubpath();
    QLinearGradient face(c.x(), c.y() - r * 0.7, c.x(), c.y() + r * 0.7);
    face.setStops({{0, C(0xFFFFFAD6)}, {0.5, C(0xFFFFDC6E)}, {1, C(0xFFE8A024)}});
    // Stroked before the fill, so the face hides the inner half and only a thin umber edge shows.
    p.strokePath(star, RoundPen(C(Palette.Umber), r * 0.06));
    p.fillPath(star, face);
}

QImage PaintLogo(const Lettering& font) {
    QImage image = NewImage(400, 100);
    QPainter p(&image);
    Quality(p);
    PaintEmblem(p, QPointF(50, 50), 42);
    const QPainterPath title = font.Path("TAMBLEWICK", 38, QPointF(104, 55), 1);
    PaintGoldText(p, title, 38);
    // Measured from the outline itself, not from the advances, so the line below is centred under
    // what is visible.
    const double wordWidth = title.boundingRect().width();
    // Built at x 0 only to be measured, then moved. The outline's own left edge is subtracted
    // because the first letter need not start at 0, and 2 is added as a nudge. With a title 280
    // wide and a sub-title 180 wide starting at 1, the shift is 155 and the letters begin at 156.
    QPainterPath sub = font.Path("LODESTAR", 19, QPointF(0, 84), 7);
    sub.translate(
        104 + (wordWidth - sub.boundingRect().width()) / 2 - sub.boundingRect().left() + 2, 0);
    p.strokePath(sub, RoundPen(C(Palette.Navy), 4));
    QLinearGradient g(0, 68, 0, 86);
    g.setColorAt(0, C(0xFFFFFFFF));
    g.setColorAt(1, C(0xFF98E2FF));
    p.fillPath(sub, g);
    // Little stars flanking the sub-title.
    PaintStar(p, QPointF(112, 77), 6, C(0xFFFFEC8C));
    PaintStar(p, QPointF(104 + wordWidth - 6, 77), 6, C(0xFFFFEC8C));
    return image;
}

QImage PaintIcon() {
    QImage image = NewImage(256, 256);
    QPainter p(&image);
    Quality(p);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
    QLinearGradient bg(0, 8, 0, 248);
    bg.setStops({{0, C(0xFF1B5FA6)}, {0.55, C(0xFF0A2B57)}, {1, C(0xFF041C3A)}});
    p.fillPath(badge, bg);
    QLinearGradient rim(0, 8, 0, 248);
    rim.setStops({{0, C(0xFFFFF0A0)}, {0.5, C(0xFFF6C33A)}, {1, C(0xFFB0740E)}});
    // The pen is centred on the badge's edge, 8 pixels inside the image, so its 8 pixels cover 4
    // to 12 and nothing is cut off.
    p.strokePath(badge, QPen(QBrush(rim), 8));
    PaintEmblem(p, QPointF(128, 128), 96);
    return image;
}

// Hover art of a site-link row: a lit blue bar with its label; the page draws the "+" itself.
QImage PaintNavHover(const Lettering& font, const QString& label) {
    QImage image = NewImage(266, 28);
    QPainter p(&image);
    Quality(p);
    QPainterPath bar;
    // The inset of 0.75 is half of the 1.5 pen used below, so the border just touches the image's
    // edges without being clipped. The radius is half the height, which gives fully round ends.
    bar.addRoundedRect(QRectF(0.75, 0.75, 264.5, 26.5), 13.25, 13.25);
    QLinearGradient face(0, 0, 0, 28);
    // The stops at 0.48 and 0.52 are so close that the colour jumps within about one pixel, which
    // makes the glossy line across the middle.
    face.setStops(
        {{0, C(0xFF33C2F5)}, {0.48, C(0xFF0F86CF)}, {0.52, C(0xFF075596)}, {1, C(0xFF0A6BB3)}});
    p.fillPath(bar, face);
    QPainterPath gloss;
    gloss.addRoundedRect(QRectF(12, 2.5, 242, 5), 2.5, 2.5);
    p.fillPath(gloss, CA(0xFFFFFFFF, 0x59));
    p.strokePath(bar, QPen(C(0xFF96ECFF), 1.5));
    // The label is neither measured nor shrunk. A new one has to end before the star, whose left
    // tip is at x 221.
    const QPainterPath text = font.Path(label, 14, QPointF(16, 19.5), 0.8);
    p.strokePath(text, RoundPen(C(0xFF032544), 3));
    p.fillPath(text, C(0xFFFFFFFF));
    PaintStar(p, QPointF(226, 14), 5, C(0xFFFFEC8C));
    return image;
}

// Hover art of the Play button: a bright green glossy face with "PLAY NOW".
QImage PaintPlayHover(const Lettering& font) {
    QImage image = NewImage(307, 62);
    QPainter p(&image);
    Quality(p);
    const QRectF r(1, 4, 302, 54);
    QPainterPath pill;
    pill.addRoundedRect(r, 27, 27);
    QLinearGradient face(0, r.top(), 0, r.bottom());
    face.setStops(
        {{0, C(0xFFE2FF78)}, {0.48, C(0xFF86E83F)}, {0.52, C(0xFF4FB81A)}, {1, C(0xFF6FCF2C)}});
    p.fillPath(pill, face);
    QPainterPath gloss;
    gloss.addRoundedRect(QRectF(20, 7, 262, 11), 5.5, 5.5);
    p.fillPath(gloss, CA(0xFFFFFFFF, 0x70));
    p.strokePath(pill, QPen(C(0xFFD1FF8A), 2.5));
    // 152 is the middle of the pill, which runs from 1 to 303; the image is 307 wide, so its own
    // middle would put the words off centre.
    const QPainterPath text = font.Centred("PLAY NOW", 30, 152, 43, 1.5);
    p.strokePath(text, RoundPen(C(0xFF1F4A06), 6));
    p.fillPath(text, C(0xFFFFFFFF));
    PaintStar(p, QPointF(40, 31), 8, C(0xFFFFFCE2));
    PaintStar(p, QPointF(266, 31), 8, C(0xFFFFFCE2));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before any font is loaded. It also takes Qt's own options out of the argument
    // list read below.
    QGuiApplication app(argc, argv);
    QString fontPath, out;
    const QStringList args = app.arguments();
    // Reads options in pairs: an unknown option is skipped with its value, a repeated one keeps
    // the last value, and an option without a value at the end is ignored. "--font a.otf --out"
    // therefore leaves out empty and ends in the usage message.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--font")
            fontPath = args[i + 1];
        else if (args[i] == "--out")
            out = args[i + 1];
    }
    if (fontPath.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: tw-artwork --font DISPLAY_FONT --out DIR\n");
        // Exit code 2 means wrong usage; 1 means that a file could not be read, used or written.
        return 2;
    }
    QFile file(fontPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tw-artwork: cannot read %s\n", qPrintable(fontPath));
        return 1;
    }
    const Lettering font(file.readAll());
    // Checked before painting, because an invalid font would give empty outlines and so pictures
    // without their words.
    if (!font.ok()) {
        std::fprintf(stderr, "tw-artwork: %s is not a usable font\n", qPrintable(fontPath));
        return 1;
    }
    // All the pictures are painted while this array is built, before the first file is written.
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"101", PaintArtwork()},
        {"107", PaintLogo(font)},
        {"ICON", PaintIcon()},
        {"HOME_NAV_MYACCT_ON", PaintNavHover(font, "MY ACCOUNT")},
        {"HOME_NAV_DETAILS_ON", PaintNavHover(font, "GAME DETAILS")},
        {"HOME_NAV_COMMUNITY_ON", PaintNavHover(font, "COMMUNITY")},
        {"HOME_NAV_SUPPORT_ON", PaintNavHover(font, "SUPPORT")},
        {"HOME_PLAYNOW_ON", PaintPlayHover(font)},
    };
    for (const auto& picture : pictures) {
        const QString path = out + "/" + picture.name;
        // The format is named because the file names have no ending from which Qt could tell it.
        // save does not create folders, so DIR must already exist. The first failure stops the
        // run, and files written before it stay in place.
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "tw-artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
