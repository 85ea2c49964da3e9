#include "window/top_bar.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"

namespace lodestar {
namespace {

QColor Argb(unsigned c) { return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)); }

struct TabRow {
    PageId page;
    const char* label;
    bool shown;
};

// Mods, DLC and Battle pass are reached from links inside pages; they have no tab.
constexpr TabRow kTabs[] = {
    {PageId::Home, "Home", true},          {PageId::Mods, "Mods", false},
    {PageId::Zenith, "Zenith Shop", true}, {PageId::Dlc, "DLC", false},
    {PageId::BattlePass, "Battle pass", false}, {PageId::Economy, "Economy", true},
};

QFont TabFont() {
    QFont f;
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

bool OverlayUp() {
    return !ItemOverlayId.empty() || !ZenithState.selectedPerkKey.empty() ||
           CheckoutStatus.open || !OpenDropdownKey.empty();
}

void RoundBox(QPainter& g, const QRectF& r, float radius, unsigned fill, unsigned border,
              float width) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    g.fillPath(p, Argb(fill));
    if (width > 0) {
        QPen pen(Argb(border), width);
        pen.setJoinStyle(Qt::MiterJoin);
        g.strokePath(p, pen);
    }
}

void Label(QPainter& g, const QRectF& r, const QString& text, int px, bool bold, unsigned colour,
           Qt::Alignment align) {
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    g.setFont(f);
    g.setPen(Argb(colour));
    g.drawText(r, align | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width()));
}

}  // namespace

void DrawAvatarBadge(QPainter& g, const QRectF& rect, const QString& letter, float emSize) {
    QRadialGradient rg(rect.center(), rect.width() / 2,
                       QPointF(rect.x() + 0.35 * rect.width(), rect.y() + 0.3 * rect.height()));
    rg.setColorAt(0, Argb(0xFFE6FFD1));
    rg.setColorAt(0.6, Argb(0xFF86E83F));
    rg.setColorAt(1, Argb(0xFF3B9713));
    QPainterPath p;
    p.addEllipse(rect);
    g.fillPath(p, rg);
    g.strokePath(p, QPen(Argb(0x4CFFFFFF), 1.5));
    Label(g, rect, letter, int(emSize), true, 0xFF04182F, Qt::AlignCenter);
}

void PaintTopBar(QPainter& g, const LauncherViewState& view) {
    {
        QLinearGradient grad(0, 0, 0, 60);
        grad.setColorAt(0, Argb(0xF9031026));
        grad.setColorAt(1, Argb(0xF2051A38));
        g.fillRect(QRectF(0, 0, 1280, 60), grad);
        g.fillRect(QRectF(0, 59, 1280, 1), Argb(0x663DE9FF));
    }
    const bool hover = !OverlayUp();
    const PageId current = CurrentPage();

    float x = 14;
    const QImage& logo = Win().logoImage;
    if (!logo.isNull()) {
        const int h = logo.height() <= 1 ? 1 : logo.height();
        const float lw = float(logo.width()) * 50.0f / float(h);
        g.drawImage(QRectF(14, 5, lw, 50), logo);
        AddLayerRegion(Layer::TopBar, QRectF(14, 0, lw, 60), [] { return SetPage(PageId::Home); });
        x = lw + 28;
    }

    const QFont font = TabFont();
    const QFontMetricsF metrics(font);
    for (const TabRow& tab : kTabs) {
        if (!tab.shown) continue;
        const QString label = QString::fromUtf8(tab.label).toUpper();
        const float m = float(metrics.horizontalAdvance(label)) + 26;
        const QRectF R(x, 16, m, 28);
        unsigned textColour;
        if (tab.page == PageId::Zenith) {
            if (current == PageId::Zenith) {
                RoundBox(g, R, 8, 0xFFFFD54A, 0, 0);
                textColour = 0xFF3A2200;
            } else {
                RoundBox(g, R, 8, 0xD8281C04, 0xCCFFD54A, 1.5f);
                textColour = 0xFFFFDC6E;
            }
        } else if (current == tab.page) {
            RoundBox(g, R, 8, 0xFFA9E6FB, 0xFF3DE9FF, 1.5f);
            textColour = 0xFF04182F;
        } else {
            RoundBox(g, R, 8, 0xE506224A, 0x7F3DE9FF, 1.5f);
            textColour = 0xFFAEEFFF;
        }
        Label(g, R, label, 12, true, textColour, Qt::AlignCenter);
        const PageId page = tab.page;
        AddLayerRegion(Layer::TopBar, R, [page] { return SetPage(page); });
        if (hover) {
            HotWidget w;
            w.key = "tab" + std::to_string(static_cast<int>(page));
            w.rect = R;
            w.paintRect = QRectF(x - 12, 4, m + 24, 52);
            w.scrollsWithPage = false;
            AddHotWidget(std::move(w));
        }
        x += m + 6;
    }

    RoundBox(g, QRectF(1068, 9, 200, 42), 21, 0xD803122A, 0x7F3DE9FF, 1.5f);
    const bool signedIn = !view.userName.isEmpty();
    const QString letter = signedIn ? view.userName.left(1).toUpper() : QStringLiteral("?");
    DrawAvatarBadge(g, QRectF(1073, 14, 32, 32), letter, 12);
    if (signedIn) {
        Label(g, QRectF(1112, 13, 150, 18), QStringLiteral("Signed in as ") + view.userName, 12,
              true, 0xFFEAF8FF, Qt::AlignLeft | Qt::AlignTop);
    } else {
        Label(g, QRectF(1112, 13, 150, 18), QStringLiteral("Not signed in"), 13, true, 0xFFEAF8FF,
              Qt::AlignLeft | Qt::AlignTop);
    }
    const float w = signedIn ? 54 : 50;
    const QRectF B(1112, 31, w, 15);
    RoundBox(g, B, 7.5f, 0xE506224A, 0x993DE9FF, 1);
    Label(g, B, signedIn ? QStringLiteral("Log out") : QStringLiteral("Sign in"), 10, true,
          0xFFAEEFFF, Qt::AlignCenter);
    if (!signedIn) {
        Label(g, QRectF(1112 + w + 6, 30, 90, 16), QStringLiteral("or play once"), 11, false,
              0xFFA9CDE6, Qt::AlignLeft | Qt::AlignTop);
    }
    AddLayerRegion(Layer::TopBar, B,
                   [signedIn] { return signedIn ? Action::SignOut : Action::SignIn; });
    if (hover) {
        HotWidget hw;
        hw.key = "profile";
        hw.rect = B;
        hw.paintRect = QRectF(1100, 19, w + 24, 39);
        hw.scrollsWithPage = false;
        AddHotWidget(std::move(hw));
    }

    const QRectF K(1018, 10, 40, 40);
    const bool onCalendar = current == PageId::Calendar;
    QPainterPath circle;
    circle.addEllipse(K);
    g.fillPath(circle, Argb(0xD803122A));
    g.strokePath(circle, QPen(Argb(onCalendar ? 0xFF3DE9FF : 0x7F3DE9FF), 1.5));
    AddLayerRegion(Layer::TopBar, K, [] { return GoToCalendar(); });
    if (hover) {
        HotWidget hw;
        hw.key = "calendar";
        hw.rect = K;
        hw.paintRect = QRectF(1006, -2, 64, 64);
        hw.scrollsWithPage = false;
        AddHotWidget(std::move(hw));
    }
}

}  // namespace lodestar
