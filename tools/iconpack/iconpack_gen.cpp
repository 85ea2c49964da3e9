// tw_iconpack_gen: draws the launcher's built-in icon pack.
//
//   tw_iconpack_gen CONTENT_DIR OUT_PACK
//
// Reads the JSON documents in CONTENT_DIR, draws every picture they name (icon_refs.h) plus the
// Home page's fixed artwork, and writes them as one "TWIP1" pack to OUT_PACK. Everything is drawn
// here with QPainter on QImage (gradients, shapes and lettering), so the pack needs no image
// files and comes out the same on every run.
//
// TWIP1 layout (all integers little-endian, offsets from the first byte of the pack):
//   0   6 bytes   magic "TWIP1" followed by one zero byte
//   6   u32       entry count
//   10  entries, one after another:
//         u16     name length n
//         n bytes name (ASCII, no terminator)
//         u32     data offset
//         u32     data size
//   then the image data: one complete PNG or JPEG file per entry.
// Entries are written in byte order of their names, each name once.

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "tools/iconpack/icon_refs.h"

using iconpack::IconKind;

namespace {

// A stable pseudo-random stream per image, seeded from its name, so art varies between
// images but never between runs.
class Rng {
  public:
    // The first eight bytes of the name's SHA-256 hash, highest byte first, become the state. The
    // same name therefore gives the same picture on any machine, and renaming a picture redraws it
    // differently.
    explicit Rng(const QByteArray& seed) {
        const QByteArray h = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        for (int i = 0; i < 8; ++i) state_ = (state_ << 8) | static_cast<unsigned char>(h[i]);
        // Zero has to be replaced because the shifts and xors in Next would turn it into zero
        // again for ever.
        if (state_ == 0) state_ = 0x9E3779B97F4A7C15ull;
    }
    // One xorshift step, whose new state is also the result. Each call moves the stream on, so an
    // extra draw from it anywhere changes whatever is drawn later in the same picture.
    unsigned long long Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly, and the factor is
    // one over 2 to the 53. The result is at least 0 and below 1.
    double Unit() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
    int Int(int n) { return static_cast<int>(Next() % static_cast<unsigned long long>(n)); }

  private:
    unsigned long long state_ = 0;
};

// Hue is counted in turns of the colour circle. Adding 1 before the remainder lets callers pass
// sums and small negative values: 1.25 becomes 0.25 and -0.03 becomes 0.97. A hue below -1 would
// stay negative.
QColor Hsv(double h, double s, double v, double a = 1.0) {
    return QColor::fromHsvF(std::fmod(h + 1.0, 1.0), s, v, a);
}

// The size is in pixels, so lettering does not depend on a screen's resolution. Fractions are cut
// off, and the lower limit of 1 is there because Qt does not accept a pixel size of zero. If the
// named font is not installed Qt picks another, and the lettering in the pack changes with it.
QFont Face(double px, bool bold = true) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(std::max(1, static_cast<int>(px)));
    f.setBold(bold);
    return f;
}

// Outlined lettering, as the site's buttons and banners letter their titles.
void Lettering(QPainter& p, const QRectF& box, const QString& text, double px, const QColor& fill,
               const QColor& outline, double outlineWidth, Qt::Alignment align = Qt::AlignCenter) {
    QFont f = Face(px);
    QFontMetricsF fm(f);
    // Shrinks the font one pixel at a time until the text fits the width. It stops at 6 pixels, so
    // a very long text can still run out of its box. The metrics belong to the font they were made
    // from and must be rebuilt after each change.
    while (fm.horizontalAdvance(text) > box.width() && f.pixelSize() > 6) {
        f.setPixelSize(f.pixelSize() - 1);
        fm = QFontMetricsF(f);
    }
    const double w = fm.horizontalAdvance(text);
    double x = box.left();
    // The horizontal flags alone are looked at, with left as the default. The text is centred
    // vertically whatever the caller passes.
    if (align & Qt::AlignHCenter) x = box.left() + (box.width() - w) / 2;
    if (align & Qt::AlignRight) x = box.right() - w;
    // This is the baseline that centres ascent plus descent in the box. With a box 30 high, ascent
    // 14 and descent 4 it lies 20 below the top, and the text reaches from 6 to 24.
    const double y = box.top() + (box.height() + fm.ascent() - fm.descent()) / 2;
    QPainterPath path;
    path.addText(QPointF(x, y), f, text);
    // The outline is stroked along the letter edges first and the fill then covers its inner half,
    // so a width of 4 shows as 2 pixels around the letters. Filling first would make the letters
    // thinner.
    if (outlineWidth > 0) {
        p.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

// Each star takes four numbers from the stream: size, opacity and two for its place. A different
// count therefore also moves what the caller draws afterwards with the same rng.
void Stars(QPainter& p, Rng& rng, const QRectF& area, int count, double maxSize) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double s = rng.Range(0.6, maxSize);
        p.setBrush(QColor(255, 250, 220, static_cast<int>(rng.Range(90, 240))));
        p.drawEllipse(QPointF(area.left() + rng.Unit() * area.width(),
                              area.top() + rng.Unit() * area.height()),
                      s, s);
    }
}

// A warm lantern glow with its body, the game's recurring motif.
void Lantern(QPainter& p, QPointF c, double r, const QColor& light) {
    QRadialGradient glow(c, r * 3);
    QColor g = light;
    g.setAlpha(150);
    glow.setColorAt(0, g);
    // The glow ends in the same colour with no opacity, not in transparent black, so it does not
    // turn grey towards its rim.
    g.setAlpha(0);
    glow.setColorAt(1, g);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, r * 3, r * 3);
    p.setBrush(light.lighter(130));
    p.drawRoundedRect(QRectF(c.x() - r * 0.6, c.y() - r, r * 1.2, r * 2), r * 0.4, r * 0.4);
    p.setBrush(QColor(60, 36, 10));
    p.drawRect(QRectF(c.x() - r * 0.7, c.y() - r * 1.2, r * 1.4, r * 0.25));
    p.drawRect(QRectF(c.x() - r * 0.7, c.y() + r * 0.95, r * 1.4, r * 0.25));
}

// Night-time rooftops of Ward Seven along the bottom of a scene.
void Rooftops(QPainter& p, Rng& rng, const QRectF& area, const QColor& colour, double height) {
    // The whole skyline is one closed path, from the bottom left over the roofs to the bottom
    // right, so it is filled in a single colour without seams between houses.
    QPainterPath path;
    path.moveTo(area.left(), area.bottom());
    double x = area.left();
    // Houses are added until the right edge is passed. The last one can stick out by up to its own
    // width, at most 1.3 times height; in a scene that fills its picture the image edge cuts it
    // off.
    while (x < area.right()) {
        const double w = rng.Range(height * 0.5, height * 1.3);
        const double h = rng.Range(height * 0.45, height);
        const double top = area.bottom() - h;
        path.lineTo(x, top + h * 0.25);
        path.lineTo(x + w / 2, top);
        path.lineTo(x + w, top + h * 0.25);
        // About one house in three gets a chimney. The path is already at the right eave, so it
        // steps back to 80 percent of the width, rises above the ridge and comes down at 90
        // percent. The next house then continues from there.
        if (rng.Int(3) == 0) {  // a chimney
            path.lineTo(x + w * 0.8, top + h * 0.2);
            path.lineTo(x + w * 0.8, top - h * 0.15);
            path.lineTo(x + w * 0.9, top - h * 0.15);
            path.lineTo(x + w * 0.9, top + h * 0.25);
        }
        x += w;
    }
    path.lineTo(area.right(), area.bottom());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

// A scene: sky, stars, far hills, rooftops and lanterns, tinted by hue.
void Scene(QPainter& p, Rng& rng, const QRectF& r, double hue, bool warm) {
    // Painted from back to front: sky, stars, moon, hills, roofs, lanterns. Each layer covers the
    // one before, and the random numbers are taken in the same order, so swapping two steps
    // changes the look of the whole scene.
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, Hsv(hue, 0.75, 0.22));
    sky.setColorAt(0.6, Hsv(hue + 0.04, 0.65, warm ? 0.55 : 0.42));
    sky.setColorAt(1, Hsv(warm ? 0.07 : hue + 0.08, 0.7, warm ? 0.85 : 0.6));
    p.fillRect(r, sky);
    // One star for every 6 pixels of width, 106 for a poster 640 wide, kept to the upper 55
    // percent because the hills begin no higher than half way down.
    Stars(p, rng, QRectF(r.left(), r.top(), r.width(), r.height() * 0.55), int(r.width() / 6), 2.0);
    QRadialGradient moon(
        QPointF(r.left() + r.width() * rng.Range(0.6, 0.85), r.top() + r.height() * 0.22),
        r.height() * 0.12);
    moon.setColorAt(0, QColor(255, 248, 214));
    moon.setColorAt(0.7, QColor(255, 236, 170, 220));
    moon.setColorAt(1, QColor(255, 230, 160, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(moon);
    p.drawEllipse(moon.center(), moon.radius(), moon.radius());
    QPainterPath hills;
    hills.moveTo(r.left(), r.bottom());
    // Nine points make eight equal stretches. The first and last lie exactly on the left and right
    // edges, so the hills leave no gap at the sides.
    for (int i = 0; i <= 8; ++i) {
        hills.lineTo(r.left() + r.width() * i / 8.0, r.top() + r.height() * rng.Range(0.5, 0.68));
    }
    hills.lineTo(r.right(), r.bottom());
    hills.closeSubpath();
    p.setBrush(Hsv(hue + 0.02, 0.6, 0.3, 0.9));
    p.drawPath(hills);
    Rooftops(p, rng, r, Hsv(hue, 0.7, 0.12), r.height() * 0.28);
    // Int(4) gives 0 to 3, so a scene has three to six lanterns.
    const int lanterns = 3 + rng.Int(4);
    for (int i = 0; i < lanterns; ++i) {
        Lantern(p,
                QPointF(r.left() + r.width() * rng.Range(0.05, 0.95),
                        r.bottom() - r.height() * rng.Range(0.1, 0.3)),
                r.height() * 0.025, warm ? QColor(255, 170, 60) : QColor(255, 214, 110));
    }
}

void GlossyPanel(QPainter& p, const QRectF& r, double radius, const QColor& top,
                 const QColor& bottom, const QColor& border) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1.5));
    p.setBrush(g);
    // The border is 1.5 wide and centred on its path. Moving the path in by half of that, 0.75,
    // keeps the whole border inside r, which matters where r is the full image.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    // The shine covers the upper half and fades to nothing at its lower end, so no edge shows
    // across the middle of the panel.
    QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.top() + r.height() * 0.5));
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -r.height() * 0.5), radius * 0.8, radius * 0.8);
}

// The panel stays 3 pixels inside r. For a 62 pixel row it is 56 high with a corner radius of
// 24.8, and the lettering starts at 31 pixels and shrinks if it is too wide.
void PlayButton(QPainter& p, const QRectF& r, bool lit) {
    GlossyPanel(p, r.adjusted(3, 3, -3, -3), r.height() * 0.4,
                lit ? QColor(182, 245, 106) : QColor(150, 226, 70),
                lit ? QColor(63, 154, 18) : QColor(48, 124, 12), QColor(31, 74, 6));
    Lettering(p, r.adjusted(10, 0, -10, 0), QStringLiteral("PLAY NOW"), r.height() * 0.5,
              QColor(255, 255, 255), QColor(31, 74, 6), 4);
}

// A new QImage holds undefined pixels, so it is filled before anything is painted. The format
// without alpha is for pictures that are painted to their edges.
QImage NewImage(int w, int h, bool alpha) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(alpha ? Qt::transparent : Qt::black);
    return img;
}

// The argument is a copy because replace changes it in place. This is the fallback for buttons
// without a label of their own: "game_news" would become "GAME NEWS".
QString Words(QByteArray name) {
    // "site_btn_b3_whatis_sprites" style names carry no display text; callers pass their own.
    return QString::fromUtf8(name.replace('_', ' ')).toUpper();
}

// ---- Home page artwork ----------------------------------------------------------------

QImage DrawSite(const iconpack::SiteImage& s) {
    // The picture is chosen by its name, and the order of the tests matters:
    // "site_btn_home_playnow_sprite" also begins with "site_btn_home_", so it must be caught
    // before the branch for the link buttons. A name that no branch knows gives a fully
    // transparent picture.
    const QByteArray name(s.name);
    Rng rng(name);
    QImage img = NewImage(s.width, s.height, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF all(0, 0, s.width, s.height);

    if (name == "site_bg_homepage") {
        Scene(p, rng, all, 0.6, false);
        QLinearGradient shade(all.topLeft(), all.bottomLeft());
        shade.setColorAt(0, QColor(4, 24, 47, 40));
        shade.setColorAt(1, QColor(4, 24, 47, 170));
        p.fillRect(all, shade);
    } else if (name == "site_bg_nav_nonmember") {
        QLinearGradient g(all.topLeft(), all.bottomLeft());
        g.setColorAt(0, QColor(16, 70, 128));
        g.setColorAt(1, QColor(6, 27, 54));
        p.fillRect(all, g);
        // Header: the top 104 rows show above the site links.
        QRectF head(0, 0, s.width, 104);
        QLinearGradient hg(head.topLeft(), head.bottomLeft());
        hg.setColorAt(0, QColor(30, 118, 190));
        hg.setColorAt(1, QColor(9, 56, 108));
        p.fillRect(head, hg);
        Stars(p, rng, head, 40, 1.6);
        // The Home page puts its play button over rows 20 to 66: the name stays above it.
        Lettering(p, QRectF(16, 2, s.width - 32, 18), QStringLiteral("TAMBLEWICK LODESTAR"), 14,
                  QColor(255, 236, 150), QColor(58, 34, 0), 3);
        p.fillRect(QRectF(0, 102, s.width, 2), QColor(61, 233, 255, 180));
        // Rows 300..304 are stretched behind the link list: keep them one even tone.
        p.fillRect(QRectF(0, 290, s.width, 24), QColor(8, 40, 82));
        p.fillRect(QRectF(0, 290, 4, 24), QColor(61, 233, 255, 120));
        p.fillRect(QRectF(s.width - 4, 290, 4, 24), QColor(61, 233, 255, 120));
    } else if (name == "site_btn_home_playnow_sprite") {
        // The two states are stacked in rows of 62, which together fill the sprite's height of
        // 124: the normal button on top and the lit one below. The "site_btn_b3_" sprites have the
        // opposite order.
        PlayButton(p, QRectF(0, 0, s.width, 62), false);
        PlayButton(p, QRectF(0, 62, s.width, 62), true);
    } else if (name == "site_playnow") {
        PlayButton(p, all, false);
    } else if (name.startsWith("site_btn_home_")) {
        static const std::map<QByteArray, QString> labels = {
            {"myacct", QStringLiteral("MY ACCOUNT")}, {"details", QStringLiteral("GAME DETAILS")},
            {"wiki", QStringLiteral("WIKI")},         {"community", QStringLiteral("COMMUNITY")},
            {"support", QStringLiteral("SUPPORT")},
        };
        // Cuts the 14 characters of "site_btn_home_" from the front and the 4 of "_off" from the
        // end. "site_btn_home_myacct_off" has 24, which leaves the 6 of "myacct".
        const QByteArray key = name.mid(14, name.size() - 14 - 4);
        GlossyPanel(p, all, 6, QColor(20, 84, 150), QColor(7, 38, 78), QColor(61, 233, 255, 150));
        const auto it = labels.find(key);
        Lettering(p, QRectF(12, 0, s.width - 60, s.height),
                  it == labels.end() ? Words(key) : it->second, 14, QColor(234, 248, 255),
                  QColor(4, 24, 47), 3, Qt::AlignLeft | Qt::AlignVCenter);
    } else if (name == "site_bg_home_newtoff2") {
        GlossyPanel(p, all, 14, QColor(14, 64, 120), QColor(5, 26, 54), QColor(61, 233, 255, 200));
        Lettering(p, QRectF(16, 14, s.width - 32, 30), QStringLiteral("NEW TO TAMBLEWICK?"), 20,
                  QColor(255, 229, 59), QColor(58, 34, 0), 4);
        p.setPen(QColor(169, 205, 230));
        p.setFont(Face(12, false));
        p.drawText(QRectF(16, 46, s.width - 32, 22), Qt::AlignCenter,
                   QStringLiteral("Start here, then follow the lanterns."));
        Lantern(p, QPointF(s.width - 44, 150), 10, QColor(255, 200, 90));
    } else if (name.startsWith("site_btn_b3_")) {
        static const std::map<QByteArray, QString> labels = {
            {"whatis", QStringLiteral("WHAT IS IT?")},
            {"guide", QStringLiteral("HOW TO PLAY")},
            {"gamehelp", QStringLiteral("GAME HELP")},
        };
        // Here the prefix has 12 characters and "_sprites" has 8, so "site_btn_b3_whatis_sprites"
        // with its 26 gives "whatis".
        const QByteArray key = name.mid(12, name.size() - 12 - 8);
        const auto it = labels.find(key);
        const QString label = it == labels.end() ? Words(key) : it->second;
        // Hover state in the top 34 rows, rest state in the bottom 34.
        GlossyPanel(p, QRectF(0, 0, s.width, 34), 10, QColor(255, 240, 160), QColor(226, 164, 36),
                    QColor(122, 76, 6));
        Lettering(p, QRectF(8, 0, s.width - 16, 34), label, 15, QColor(58, 34, 0),
                  QColor(255, 250, 222), 2);
        GlossyPanel(p, QRectF(0, 34, s.width, 34), 10, QColor(51, 194, 245), QColor(7, 85, 150),
                    QColor(3, 37, 68));
        Lettering(p, QRectF(8, 34, s.width - 16, 34), label, 15, QColor(255, 255, 255),
                  QColor(3, 37, 68), 3);
    } else if (name.startsWith("site_a1_")) {
        struct Slide {
            const char* title;
            const char* line;
            double hue;
            bool warm;
        };
        static const std::map<QByteArray, Slide> slides = {
            {"site_a1_nanos",
             {"MEET THE NANOS", "Pick your nano and step into Ward Seven", 0.58, false}},
            {"site_a1_slide2",
             {"FROSTWAKE LANTERNS", "Season 4 of the battle pass is on until January 31", 0.62,
              false}},
            {"site_a1_slide3",
             {"EMBERREACH IS OPEN", "Relight the Lodestar Foundry, levels 30 to 45", 0.97, true}},
        };
        // at() throws for a key it does not hold, so a new "site_a1_" name in kSiteImages needs an
        // entry in this table too.
        const Slide& sl = slides.at(name);
        Scene(p, rng, all, sl.hue, sl.warm);
        if (name == "site_a1_nanos") {
            for (int i = 0; i < 5; ++i) {  // a row of nanos standing on the roofs
                // The five figures stand at 52 to 92 percent of the width, in the right half and
                // clear of the title, and their radius alternates between 9 and 10.5 percent of
                // the height.
                const double cx = s.width * (0.52 + i * 0.1), cy = s.height * 0.66;
                const double r = s.height * (0.09 + 0.015 * (i % 2));
                QRadialGradient body(QPointF(cx - r * 0.3, cy - r * 0.4), r * 1.4);
                body.setColorAt(0, Hsv(0.1 + i * 0.17, 0.45, 1.0));
                body.setColorAt(1, Hsv(0.1 + i * 0.17, 0.85, 0.6));
                p.setPen(QPen(QColor(4, 24, 47), 4));
                p.setBrush(body);
                p.drawEllipse(QPointF(cx, cy), r, r);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(cx - r * 0.35, cy - r * 0.15), r * 0.22, r * 0.26);
                p.drawEllipse(QPointF(cx + r * 0.35, cy - r * 0.15), r * 0.22, r * 0.26);
                p.setBrush(QColor(4, 24, 47));
                p.drawEllipse(QPointF(cx - r * 0.32, cy - r * 0.1), r * 0.1, r * 0.12);
                p.drawEllipse(QPointF(cx + r * 0.38, cy - r * 0.1), r * 0.1, r * 0.12);
            }
        }
        // The shade is laid over the finished scene and under the lettering. It fades out at 55
        // percent of the width, so the text side is darkened and the right side keeps its colours.
        QLinearGradient left(all.topLeft(), all.topRight());
        left.setColorAt(0, QColor(4, 24, 47, 200));
        left.setColorAt(0.55, QColor(4, 24, 47, 0));
        p.fillRect(all, left);
        Lettering(p, QRectF(56, 120, 640, 90), QString::fromUtf8(sl.title), 64,
                  QColor(255, 240, 170), QColor(58, 34, 0), 8, Qt::AlignLeft | Qt::AlignVCenter);
        p.setPen(QColor(226, 244, 255));
        p.setFont(Face(26, false));
        p.drawText(QRectF(60, 214, 640, 40), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(sl.line));
        GlossyPanel(p, QRectF(60, 290, 240, 64), 26, QColor(182, 245, 106), QColor(63, 154, 18),
                    QColor(31, 74, 6));
        Lettering(p, QRectF(60, 290, 240, 64), QStringLiteral("PLAY FREE"), 28, Qt::white,
                  QColor(31, 74, 6), 4);
    }
    return img;
}

// ---- Pictures named by the documents ----------------------------------------------------

// The slot of an economy icon name "eco_<slot>_<number>", or empty.
QByteArray SlotOf(const QByteArray& name) {
    // "eco_hat_12" has its last underscore at 7, which leaves "hat". In "eco_12" the last
    // underscore is the one of the prefix, at 3, so the test for more than 4 fails and the slot is
    // empty.
    if (!name.startsWith("eco_")) return {};
    const qsizetype end = name.lastIndexOf('_');
    return end > 4 ? name.mid(4, end - 4) : QByteArray();
}

// An item drawn as a simple object for its slot, on a transparent ground.
void ItemShape(QPainter& p, const QByteArray& slot, const QRectF& r, const QColor& main,
               const QColor& dark) {
    // The shapes are given in fractions of r, so one drawing serves both the 128 pixel item and
    // the 512 pixel shop picture. The outline grows along, from about 3.8 to 15 pixels, and never
    // falls below 2.
    const double w = r.width(), h = r.height(), x = r.left(), y = r.top();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, main.lighter(140));
    g.setColorAt(1, main.darker(140));
    p.setPen(QPen(dark, std::max(2.0, w * 0.035), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    QPainterPath path;
    if (slot == "hat") {
        path.addEllipse(QRectF(x + w * 0.08, y + h * 0.62, w * 0.84, h * 0.2));
        path.addRoundedRect(QRectF(x + w * 0.26, y + h * 0.2, w * 0.48, h * 0.52), w * 0.1,
                            w * 0.1);
        // simplified() merges brim and crown into one outline. Drawn as they are, the two shapes
        // would show their edges where they overlap.
        p.drawPath(path.simplified());
        p.fillRect(QRectF(x + w * 0.27, y + h * 0.56, w * 0.46, h * 0.08), dark);
    } else if (slot == "glass") {
        p.drawEllipse(QRectF(x + w * 0.08, y + h * 0.36, w * 0.36, h * 0.3));
        p.drawEllipse(QRectF(x + w * 0.56, y + h * 0.36, w * 0.36, h * 0.3));
        p.drawLine(QPointF(x + w * 0.44, y + h * 0.48), QPointF(x + w * 0.56, y + h * 0.48));
    } else if (slot == "back") {  // a cape hanging from a clasp, with two folds
        path.moveTo(x + w * 0.36, y + h * 0.14);
        path.lineTo(x + w * 0.64, y + h * 0.14);
        path.lineTo(x + w * 0.88, y + h * 0.8);
        path.quadTo(x + w * 0.5, y + h * 0.94, x + w * 0.12, y + h * 0.8);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(x + w * 0.44, y + h * 0.3), QPointF(x + w * 0.36, y + h * 0.82));
        p.drawLine(QPointF(x + w * 0.56, y + h * 0.3), QPointF(x + w * 0.64, y + h * 0.82));
        // The clasp is drawn after the cape and its folds so that it lies on top of them.
        p.setBrush(QColor(255, 214, 92));
        p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.16), w * 0.07, w * 0.07);
    } else if (slot == "shirt") {
        path.moveTo(x + w * 0.3, y + h * 0.15);
        path.lineTo(x + w * 0.05, y + h * 0.35);
        path.lineTo(x + w * 0.18, y + h * 0.5);
        path.lineTo(x + w * 0.28, y + h * 0.43);
        path.lineTo(x + w * 0.28, y + h * 0.88);
        path.lineTo(x + w * 0.72, y + h * 0.88);
        path.lineTo(x + w * 0.72, y + h * 0.43);
        path.lineTo(x + w * 0.82, y + h * 0.5);
        path.lineTo(x + w * 0.95, y + h * 0.35);
        path.lineTo(x + w * 0.7, y + h * 0.15);
        path.quadTo(x + w * 0.5, y + h * 0.3, x + w * 0.3, y + h * 0.15);
        p.drawPath(path);
    } else if (slot == "pants") {
        path.moveTo(x + w * 0.25, y + h * 0.12);
        path.lineTo(x + w * 0.75, y + h * 0.12);
        path.lineTo(x + w * 0.8, y + h * 0.9);
        path.lineTo(x + w * 0.56, y + h * 0.9);
        path.lineTo(x + w * 0.5, y + h * 0.4);
        path.lineTo(x + w * 0.44, y + h * 0.9);
        path.lineTo(x + w * 0.2, y + h * 0.9);
        path.closeSubpath();
        p.drawPath(path);
    } else if (slot == "shoes") {
        path.moveTo(x + w * 0.2, y + h * 0.3);
        path.lineTo(x + w * 0.42, y + h * 0.3);
        path.lineTo(x + w * 0.45, y + h * 0.55);
        path.quadTo(x + w * 0.9, y + h * 0.55, x + w * 0.92, y + h * 0.75);
        path.lineTo(x + w * 0.92, y + h * 0.82);
        path.lineTo(x + w * 0.16, y + h * 0.82);
        path.closeSubpath();
        p.drawPath(path);
    } else if (slot == "vehicle") {
        p.drawRoundedRect(QRectF(x + w * 0.1, y + h * 0.35, w * 0.8, h * 0.3), w * 0.1, w * 0.1);
        p.setBrush(dark);
        // Both sides of the wheel are taken from the width, so it stays round even if r is not
        // square.
        p.drawEllipse(QRectF(x + w * 0.16, y + h * 0.58, w * 0.22, w * 0.22));
        p.drawEllipse(QRectF(x + w * 0.62, y + h * 0.58, w * 0.22, w * 0.22));
    } else if (slot == "weapon") {
        p.save();
        // With the origin at the centre the weapon is built upright and then turned. Blade, guard
        // and grip meet at 0.17 and 0.24 of the height, so moving one of them means moving its
        // neighbour. The turn is undone by restore, since the caller's painter is shared.
        p.translate(r.center());
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-w * 0.07, -h * 0.45, w * 0.14, h * 0.62), w * 0.05, w * 0.05);
        p.setBrush(dark.lighter(160));
        p.drawRect(QRectF(-w * 0.2, h * 0.17, w * 0.4, h * 0.07));
        p.drawRect(QRectF(-w * 0.05, h * 0.24, w * 0.1, h * 0.2));
        p.restore();
    } else if (slot == "chest") {
        p.drawRoundedRect(QRectF(x + w * 0.1, y + h * 0.3, w * 0.8, h * 0.55), w * 0.06, w * 0.06);
        p.drawLine(QPointF(x + w * 0.1, y + h * 0.48), QPointF(x + w * 0.9, y + h * 0.48));
        p.setBrush(QColor(255, 214, 92));
        p.drawRect(QRectF(x + w * 0.44, y + h * 0.42, w * 0.12, h * 0.14));
    } else {  // general goods: a round flask or pouch
        // This is also where a slot name lands that none of the branches above knows, so a new
        // slot in the documents still gets a picture.
        p.drawEllipse(QRectF(x + w * 0.2, y + h * 0.3, w * 0.6, h * 0.58));
        p.drawRect(QRectF(x + w * 0.4, y + h * 0.14, w * 0.2, h * 0.18));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(QRectF(x + w * 0.32, y + h * 0.4, w * 0.14, h * 0.18));
    }
}

QString Initials(const QByteArray& name) {
    QString out;
    // Takes the first letter of up to two parts and skips words that say what sort of picture it
    // is. A name such as "perk_double_drops" gives "DD". A name with nothing left gives "T", so a
    // badge is not left without a letter.
    for (const QByteArray& part : name.split('_')) {
        if (part.isEmpty() || part == "zenith" || part == "perk" || part == "video" ||
            part == "shop" || part == "person" || part == "enemy" || part == "dlc" || part == "mod")
            continue;
        out += QChar::fromLatin1(part[0]).toUpper();
        if (out.size() == 2) break;
    }
    return out.isEmpty() ? QStringLiteral("T") : out;
}

void DrawFace(QPainter& p, const QRectF& r, const QColor& skin, bool angry) {
    // The sizes come from the width alone, down to the vertical places of eyes and mouth, so r is
    // expected to be square.
    const double s = r.width();
    QRadialGradient g(QPointF(r.left() + s * 0.38, r.top() + s * 0.32), s * 0.75);
    g.setColorAt(0, skin.lighter(135));
    g.setColorAt(1, skin.darker(150));
    p.setPen(QPen(QColor(4, 24, 47), std::max(1.5, s * 0.04)));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(r.left() + s * 0.28, r.top() + s * 0.36, s * 0.16, s * 0.18));
    p.drawEllipse(QRectF(r.left() + s * 0.56, r.top() + s * 0.36, s * 0.16, s * 0.18));
    p.setBrush(QColor(4, 24, 47));
    p.drawEllipse(QRectF(r.left() + s * 0.33, r.top() + s * 0.41, s * 0.08, s * 0.09));
    p.drawEllipse(QRectF(r.left() + s * 0.6, r.top() + s * 0.41, s * 0.08, s * 0.09));
    p.setPen(QPen(QColor(4, 24, 47), std::max(1.5, s * 0.035), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (angry) {
        p.drawLine(QPointF(r.left() + s * 0.26, r.top() + s * 0.3),
                   QPointF(r.left() + s * 0.44, r.top() + s * 0.36));
        p.drawLine(QPointF(r.left() + s * 0.74, r.top() + s * 0.3),
                   QPointF(r.left() + s * 0.56, r.top() + s * 0.36));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. 0
        // to 180 is the upper half of the ellipse and gives a frown; the other branch runs from
        // 200 to 340 degrees, the lower part, and gives a smile.
        p.drawArc(QRectF(r.left() + s * 0.36, r.top() + s * 0.64, s * 0.28, s * 0.16), 0, 180 * 16);
    } else {
        p.drawArc(QRectF(r.left() + s * 0.36, r.top() + s * 0.56, s * 0.28, s * 0.18), 200 * 16,
                  140 * 16);
    }
}

QImage DrawIcon(const QByteArray& name, IconKind kind, const QByteArray& slotHint) {
    // The name is the seed and hue is the first number taken, before the kind is looked at. That
    // number is used up even for posters and perks, which pick their own hue, so taking it later
    // or leaving it out would change those scenes.
    Rng rng(name);
    int w = 0, h = 0;
    iconpack::KindSize(kind, &w, &h);
    // These are the same two kinds that main has encoded as JPEG, which cannot store transparency.
    // A kind added to one place belongs in the other as well.
    const bool opaque = kind == IconKind::Poster || kind == IconKind::Perk;
    QImage img = NewImage(w, h, !opaque);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF all(0, 0, w, h);
    const double hue = rng.Unit();

    switch (kind) {
        case IconKind::Poster:
        case IconKind::Perk: {
            // The hue stays between 0.47 and 0.63, and a name that contains "ember" gets the warm
            // sky and lantern colours.
            Scene(p, rng, all, 0.55 + rng.Range(-0.08, 0.08), name.contains("ember"));
            // An emblem in the middle names the perk or video at a glance.
            const double r = h * 0.22;
            const QPointF c(w * 0.5, h * 0.42);
            QRadialGradient gold(QPointF(c.x() - r * 0.3, c.y() - r * 0.3), r * 1.4);
            gold.setColorAt(0, QColor(255, 244, 190));
            gold.setColorAt(0.55, QColor(246, 195, 58));
            gold.setColorAt(1, QColor(176, 116, 14));
            p.setPen(QPen(QColor(122, 76, 6), 3));
            p.setBrush(gold);
            p.drawEllipse(c, r, r);
            Lettering(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Initials(name), r * 0.9,
                      QColor(58, 34, 0), QColor(255, 250, 222), 2);
            break;
        }
        case IconKind::Portrait: {
            QRadialGradient bg(all.center(), w * 0.7);
            bg.setColorAt(0, Hsv(hue, 0.5, 0.55));
            bg.setColorAt(1, Hsv(hue, 0.8, 0.2));
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRect(all);
            // The margins add up to 16 percent both across and down, so the face stays square,
            // about 107.5 pixels, but sits lower in the picture.
            DrawFace(p, all.adjusted(w * 0.08, w * 0.12, -w * 0.08, -w * 0.04),
                     Hsv(hue + 0.45, 0.45, 0.95), false);
            break;
        }
        case IconKind::Person:
            DrawFace(p, all, Hsv(0.07 + rng.Range(0, 0.06), 0.35 + rng.Range(0, 0.3), 0.95), false);
            p.setPen(Qt::NoPen);
            p.setBrush(Hsv(hue, 0.7, 0.6));  // a cap in the character's colour
            // The chord spans 20 to 160 degrees, which is the top of the ellipse closed by a
            // straight line, and is drawn over the finished face.
            p.drawChord(QRectF(w * 0.14, h * 0.02, w * 0.72, h * 0.5), 20 * 16, 140 * 16);
            break;
        case IconKind::Enemy: {
            // Names with "cinder" or "ember" get one fixed reddish hue; other enemies use the hue
            // drawn from their name.
            DrawFace(p, all,
                     Hsv(name.contains("cinder") || name.contains("ember") ? 0.03 : hue, 0.75, 0.8),
                     true);
            p.setPen(QPen(QColor(4, 24, 47), 2));
            p.setBrush(QColor(255, 244, 214));
            QPolygonF hornL, hornR;
            hornL << QPointF(w * 0.2, h * 0.22) << QPointF(w * 0.12, h * 0.02)
                  << QPointF(w * 0.34, h * 0.14);
            hornR << QPointF(w * 0.8, h * 0.22) << QPointF(w * 0.88, h * 0.02)
                  << QPointF(w * 0.66, h * 0.14);
            p.drawPolygon(hornL);
            p.drawPolygon(hornR);
            break;
        }
        case IconKind::Guild: {
            QPainterPath shield;
            shield.moveTo(w * 0.5, h * 0.04);
            shield.lineTo(w * 0.92, h * 0.16);
            shield.quadTo(w * 0.9, h * 0.72, w * 0.5, h * 0.96);
            shield.quadTo(w * 0.1, h * 0.72, w * 0.08, h * 0.16);
            shield.closeSubpath();
            QLinearGradient g(all.topLeft(), all.bottomLeft());
            g.setColorAt(0, Hsv(hue, 0.55, 0.95));
            g.setColorAt(1, Hsv(hue, 0.85, 0.45));
            p.setPen(QPen(QColor(255, 214, 92), 2.5));
            p.setBrush(g);
            p.drawPath(shield);
            // Drops the 6 characters of "guild_" that ForEachIconRef put in front, so the shield
            // shows the first letter of the logo itself, or G when the logo is empty.
            const QByteArray logo = name.mid(6);
            Lettering(p, QRectF(0, h * 0.1, w, h * 0.7),
                      QString(QChar::fromLatin1(logo.isEmpty() ? 'G' : logo[0]).toUpper()), h * 0.5,
                      Qt::white, QColor(4, 24, 47), 3);
            break;
        }
        case IconKind::Picture:
        case IconKind::Item:
        case IconKind::Site: {
            // A slot written in the name wins over the one from the document: "eco_hat_12" is
            // drawn as a hat whatever the hint says. The hint comes with shop pictures; item icons
            // are reported without one and get a badge if their name holds no slot.
            const QByteArray slot = SlotOf(name).isEmpty() ? slotHint : SlotOf(name);
            if (!slot.isEmpty()) {
                ItemShape(p, slot, all.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08),
                          Hsv(hue, 0.65, 0.9), Hsv(hue, 0.9, 0.25));
                break;
            }
            // Badges for passes, packs, mods and shop goods: a gold-rimmed medal with letters.
            const double r = w * 0.42;
            const QPointF c = all.center();
            QRadialGradient g(QPointF(c.x() - r * 0.3, c.y() - r * 0.3), r * 1.5);
            g.setColorAt(0, Hsv(hue, 0.4, 1.0));
            g.setColorAt(1, Hsv(hue, 0.9, 0.45));
            p.setPen(QPen(QColor(255, 214, 92), w * 0.05));
            p.setBrush(g);
            p.drawEllipse(c, r, r);
            Stars(p, rng, QRectF(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6), 12,
                  w * 0.012);
            Lettering(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Initials(name), r * 0.8,
                      Qt::white, QColor(4, 24, 47), w * 0.02);
            break;
        }
    }
    return img;
}

QByteArray Encode(const QImage& img, bool photo) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Large opaque scenes are JPEG to keep the pack small; anything with transparency is PNG.
    const bool ok = photo ? img.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 88)
                          : img.save(&buffer, "PNG");
    // An empty result is the sign of failure. Any bytes already written are dropped so that main
    // notices it and does not put a broken picture in the pack.
    if (!ok) bytes.clear();
    return bytes;
}

bool WritePack(const QString& path, const std::map<QByteArray, QByteArray>& images) {
    QByteArray table;
    // The table holds offsets from the start of the pack, so its full length must be known before
    // the first entry is written. The header takes 10 bytes and each entry 2 + 4 + 4 bytes plus
    // its name: names of 4 and 6 characters give 10 + 14 + 16, so the image data begins at 40.
    quint32 offset = 10;
    for (const auto& [name, data] : images) offset += 10 + static_cast<quint32>(name.size());
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        table.append(b, 2);
    };
    // Takes its target as an argument because it writes the entry count into the pack as well as
    // the numbers in the table.
    auto put32 = [&](QByteArray& to, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        to.append(b, 4);
    };
    QByteArray data;
    for (const auto& [name, bytes] : images) {
        put16(static_cast<quint16>(name.size()));
        table.append(name);
        // The size of data at this moment is where this picture will start, so the offset has to
        // be written before the bytes are appended below.
        put32(table, offset + static_cast<quint32>(data.size()));
        put32(table, static_cast<quint32>(bytes.size()));
        data.append(bytes);
    }
    // The length of 5 leaves out the string's own terminator, and the next line adds the sixth
    // magic byte explicitly.
    QByteArray pack("TWIP1", 5);
    pack.append('\0');
    put32(pack, static_cast<quint32>(images.size()));
    pack.append(table);
    pack.append(data);

    // The pack is written beside its final place first, so a failed open or a short write leaves
    // an existing pack untouched.
    QFile out(path + QStringLiteral(".tmp"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (out.write(pack) != pack.size()) return false;
    out.close();
    // QFile::rename does not replace an existing file, so the old pack has to go first. The result
    // of remove is not needed: on a first run there is nothing to remove, and if an old file stays
    // the rename fails and is reported.
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".tmp"), path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_iconpack_gen CONTENT_DIR OUT_PACK\n");
        return 2;
    }
    // Drawing text needs a GUI application but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir contentDir(QString::fromLocal8Bit(argv[1]));
    iconpack::ContentDocs docs;
    // Each JSON file in the directory is read, also one that ForEachIconRef does not ask for, so a
    // single unreadable or malformed document stops the run before anything is written.
    for (const QString& file :
         contentDir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(contentDir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tw_iconpack_gen: cannot read %s\n", qPrintable(f.fileName()));
            return 1;
        }
        QJsonParseError err{};
        const QJsonDocument d = QJsonDocument::fromJson(f.readAll(), &err);
        if (err.error != QJsonParseError::NoError || !d.isObject()) {
            std::fprintf(stderr, "tw_iconpack_gen: %s is not a JSON object: %s\n", qPrintable(file),
                         qPrintable(err.errorString()));
            return 1;
        }
        // The key is the bare file name, since ForEachIconRef looks documents up by names such as
        // "store.json".
        docs[file] = d.object();
    }

    // A picture is drawn once, in one size. If a shop entry names the same picture as its banner
    // and as its item icon, the banner is reported first and the 512 pixel version is kept for
    // both.
    std::map<QByteArray, std::pair<IconKind, QByteArray>> wanted;
    iconpack::ForEachIconRef(
        docs, [&](const QByteArray& name, IconKind kind, const QByteArray& slot) {
            wanted.emplace(name, std::make_pair(kind, slot));  // the first mention decides the look
        });

    std::map<QByteArray, QByteArray> images;
    for (const iconpack::SiteImage& s : iconpack::kSiteImages) {
        // This picks the wide scenes, 1224 and 1240 pixels across, which are painted to their
        // edges and lose nothing as JPEG. The navigation background is 313 wide and stays PNG
        // although it is 1600 tall.
        const bool photo = s.width >= 1000;
        images[s.name] = Encode(DrawSite(s), photo);
    }
    for (const auto& [name, how] : wanted) {
        // The Home page's artwork is already in the map, so a document that uses one of its names
        // gets that picture and does not replace it.
        if (images.count(name)) continue;
        const IconKind kind = how.first;
        images[name] = Encode(DrawIcon(name, kind, how.second),
                              kind == IconKind::Poster || kind == IconKind::Perk);
    }
    // Checked before the pack is opened for writing, so one failed picture leaves the previous
    // pack in place. The name limit comes from the 16-bit length field, where a longer name would
    // be cut to a wrong length.
    for (const auto& [name, bytes] : images) {
        if (bytes.isEmpty() || name.size() > 0xFFFF) {
            std::fprintf(stderr, "tw_iconpack_gen: could not encode %s\n", name.constData());
            return 1;
        }
    }
    // A failure here ends with code 1, like unreadable documents and failed pictures; code 2 is
    // kept for a wrong number of arguments.
    if (!WritePack(QString::fromLocal8Bit(argv[2]), images)) {
        std::fprintf(stderr, "tw_iconpack_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
