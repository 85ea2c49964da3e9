/*
 * Draws one loader frame as a function of time, with no state kept between frames. PaintLoader
 * turns the ticks since start into a pulse value that drives the halo and the logo, and composes
 * everything in an image before copying it to the target. The animation setting, the tick offset
 * and the logo are shared by the whole process.
 */
#include "web/loader_painter.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include <cstdlib>
#include "window/toolkit/fonts.h"
#include "window/toolkit/program_resources.h"

namespace checkout {

#ifdef TW_TEST_HOOKS
namespace {
std::uint64_t g_tickOffset = 0;
}
void AdvanceTickCountForTests(std::uint64_t ms) { g_tickOffset += ms; }
#else
constexpr std::uint64_t g_tickOffset = 0;
#endif

// Based on the steady clock, so changes to the system time do not disturb differences between two
// readings.
std::uint64_t TickCount() {
    return g_tickOffset + std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

namespace {
bool (*g_animationsQuery)() = nullptr;
}  // namespace

void SetAnimationsQuery(bool (*query)()) { g_animationsQuery = query; }

bool LoaderAnimationsEnabled() {
    if (g_animationsQuery) return g_animationsQuery();
    const char* env = std::getenv("TW_ANIMATIONS");
    // Only the first character counts: "0" turns animations off, while an unset or empty variable
    // leaves them on.
    return !(env && env[0] == '0');
}

const QImage& LoadLoaderLogo() {
    static QImage logo;
    static std::once_flag once;
    // The load is tried once. If it fails, the image stays null and callers draw without a logo.
    std::call_once(once, [] {
        const QByteArray png = lodestar::ProgramResource(QStringLiteral("107"));
        if (!png.isEmpty()) logo.loadFromData(png, "PNG");
    });
    return logo;
}

void PaintLoader(QPainter& target, const QRect& area, std::uint64_t start, const QString& caption,
                 double s) {
    const int W = area.width();
    const int H = area.height();
    if (W <= 0 || H <= 0) return;
    QImage frame(W, H, QImage::Format_ARGB32_Premultiplied);
    // The fill is fully opaque, which LoaderWindow relies on because it turns off its own
    // background.
    frame.fill(QColor::fromRgba(0xFF061C3C));
    // 72 dpi: a font's point size is its size in pixels.
    frame.setDotsPerMeterX(2835);
    frame.setDotsPerMeterY(2835);
    QPainter g(&frame);
    g.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);

    double p = 1.0;
    if (LoaderAnimationsEnabled()) {
        const double t = double((TickCount() - start) % 1600) / 1600.0;
        // p swings smoothly from 0 to 1 and back every 1600 ms: 0 at the start, 0.5 at 400 ms, 1
        // at 800 ms. Without animations it stays at 1, the largest and brightest state.
        p = 0.5 - 0.5 * std::cos(2.0 * M_PI * t);
    }
    const double cx = W * 0.5;
    const double cy = H * 0.44;

    // Halo: an ellipse 0.55 times as high as wide, brightest in the middle.
    const double haloW = std::min(380.0 * s, 0.9 * W) * (0.92 + 0.08 * p);
    {
        g.save();
        g.translate(cx, cy);
        // Squashes the circle drawn below, and its gradient with it, into the ellipse.
        g.scale(1.0, 0.55);
        QRadialGradient glow(QPointF(0, 0), haloW / 2);
        // The alpha in the middle runs from 30 to 75 with the pulse and fades to nothing at the
        // edge.
        glow.setColorAt(0, QColor(0x3D, 0xE9, 0xFF, int(30 + 45 * p)));
        glow.setColorAt(1, QColor(0x3D, 0xE9, 0xFF, 0));
        g.setPen(Qt::NoPen);
        g.setBrush(glow);
        g.drawEllipse(QPointF(0, 0), haloW / 2, haloW / 2);
        g.restore();
    }

    const QImage& logo = LoadLoaderLogo();
    // The logo's width before the pulse: at scale 1, a 400 pixel window gives 264 and a wide one
    // stops at 300.
    const double base = std::min(300.0 * s, 0.66 * W);
    // Used as it stands only when there is no logo to place the caption under.
    double captionTop = cy + 40.0 * s;
    if (!logo.isNull()) {
        const double lw = std::max(logo.width(), 1) <= 1 ? 1.0 : double(logo.width());
        const double ratio = double(logo.height()) / lw;
        // The drawn width swings between 97 and 103 percent of base, and the height follows
        // through the ratio.
        const double dw = base * (0.97 + 0.06 * p);
        const double dh = dw * ratio;
        g.setOpacity(0.8 + 0.2 * p);
        g.drawImage(QRectF(cx - dw / 2, cy - dh / 2, dw, dh), logo);
        g.setOpacity(1.0);
        // The caption follows the undrawn width, so it does not move with the pulse.
        captionTop = cy + base * ratio / 2 + 30.0 * s;
    }

    const lodestar::MappedFace face = lodestar::MapFontFamily(QStringLiteral("Segoe UI"), lodestar::FontBold);
    QFont font(face.family);
    font.setWeight(QFont::Bold);
    font.setPointSizeF(15.0 * s);
    g.setFont(font);
    g.setPen(QColor::fromRgba(0xFFAEEFFF));
    g.drawText(QRectF(0, captionTop, W, 40.0 * s), Qt::AlignHCenter | Qt::AlignTop, caption);
    g.end();
    target.drawImage(area.topLeft(), frame);
}

}  // namespace checkout
