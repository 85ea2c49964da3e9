/*
 * Sizes chips, tiles, pills and amounts from their measured text, paints them, and in many cases
 * returns the extent used so that the caller can place what follows. Measuring and drawing must
 * therefore use the same font and the same casing. Reward chips are laid out into a small struct
 * first, which lets the flow wrap, paint or merely measure from one set of numbers. Prices and
 * amounts are formatted from unsigned magnitudes, with the sign added separately. The closing
 * functions build click handlers that reach the window through the hooks.
 */
#include "window/toolkit/chips.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

namespace lodestar {

namespace {

// The magnitude of a signed value, safe for the most negative one.
std::uint64_t Magnitude(std::int64_t v) {
    // Negating the smallest signed value would overflow, whereas unsigned subtraction wraps to the
    // right result: -5 becomes 5, and the minimum becomes 2 to the power 63.
    return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

}  // namespace

// The font must stay the one DrawChip uses, or the label no longer fits its chip. The 22 leaves 11
// on each side of the centred text.
float ChipWidth(const QString& label) {
    return MeasureTextWidth(label, *TrebuchetFont(12.5f, true)) + 22;
}

float DrawChip(QPainter& p, float x, float y, const QString& label, bool selected, Argb color,
               bool muted) {
    const QFont& font = *TrebuchetFont(12.5f, true);
    const float width = ChipWidth(label);
    const QRectF r(x, y, width, 25);
    // A selected chip uses its colour for the glow, a tint of about 24 percent and the full
    // border; muted then changes only the text. On an unselected chip muted also fades the border.
    if (selected) {
        DrawGlow(p, r, 12.5f, WithAlpha(color, 0x7F), 6);
        FillRoundRectBordered(p, r, 12.5f, WithAlpha(color, 0x3D), color, 1.5f);
    } else {
        FillRoundRectBordered(p, r, 12.5f, 0xCC03142C, WithAlpha(color, muted ? 0x4C : 0xBF), 1.5f);
    }
    DrawStringInRect(p, label, font, r, muted ? 0x8CA9CDE6 : Palette.Text, kCentredLine);
    RecordWidget("Chip", r, label, color);
    return width;
}

float DrawStatTiles(QPainter& p, float x, float y, const std::vector<StatTile>& tiles,
                    float rightLimit) {
    const QFont& valueFont = *ArialBlackFont(19);
    const QFont& labelFont = *TrebuchetFont(12, false);
    float cx = x, cy = y;
    for (const auto& tile : tiles) {
        // Both texts share one tile, so the wider one counts, and short ones are raised to the
        // minimum: a widest text of 40 gives 64, which becomes 80.
        const float w = std::max(std::max(MeasureTextWidth(tile.label, labelFont),
                                          MeasureTextWidth(tile.value, valueFont)) +
                                     24,
                                 80.0f);
        // rightLimit is an absolute x coordinate, not a width. Testing cx > x keeps a tile that is
        // too wide for any row in place at the row start, instead of leaving an empty row above
        // it.
        if (cx > x && cx + w > rightLimit) {
            cx = x;
            cy += 64;
        }
        const QRectF r(cx, cy, w, 56);
        FillRoundRect(p, r, 12, 0xC603122A);
        StrokeRoundedRect(p, r, 12, 0x663DE9FF, 1);
        DrawStringInRect(p, tile.value, valueFont, QRectF(cx + 11, cy + 5, w, 30), tile.color,
                         kNearLine);
        DrawStringInRect(p, tile.label, labelFont, QRectF(cx + 11, cy + 33, w - 12, 18),
                         Palette.TextMuted, kNearLine);
        RecordWidget("StatTile", r, tile.value, tile.color);
        cx += w + 7;
    }
    // The result is the total height: 56 for one row, 120 for two, and still 56 for an empty list.
    return cy - y + 56;
}

namespace {

// What a reward chip's width comes from, measured once for both the flow's wrap and the paint.
struct RewardChipLayout {
    QString countText;
    // Kept apart from the total because the count text is placed directly after the name.
    float nameWidth = 0;
    float width = 0;
    bool hasIcon = false;
};

RewardChipLayout LayOutRewardChip(const QString& name, std::int64_t count,
                                  const std::string& iconRef) {
    RewardChipLayout l;
    // Counts below 2, including zero and negative ones, show the name alone and take no extra
    // width.
    l.countText =
        count >= 2 ? QStringLiteral(" \u00D7") + QString::number(qlonglong(count)) : QString();
    l.hasIcon = HookIconBitmap(iconRef) != nullptr;
    l.nameWidth = MeasureTextWidth(name, *TrebuchetFont(12.5f, true));
    // The 18 is 9 of padding on each side. A name of 60 with an icon and a count text of 15 gives
    // 60 + 20 + 18 + 15 = 113. An icon that cannot be found reserves no room.
    l.width =
        l.nameWidth + (l.hasIcon ? 20 : 0) + 18 +
        (l.countText.isEmpty() ? 0 : MeasureTextWidth(l.countText, *TrebuchetFont(11, false)));
    return l;
}

void PaintRewardChip(QPainter& p, float x, float y, const QString& name, const std::string& iconRef,
                     const RewardChipLayout& l) {
    const QRectF r(x, y, l.width, 24);
    FillRoundRectBordered(p, r, 12, 0xD8041E3C, 0x663DE9FF, 1);
    float tx = x + 9;
    if (l.hasIcon) {
        // The icon is pulled 3 to the left, so it covers 6 to 26 from the chip's edge and the name
        // starts at 29, leaving a gap of 3.
        DrawIconCached(p, iconRef, QRectF(tx - 3, y + 2, 20, 20));
        tx += 20;
    }
    DrawStringInRect(p, name, *TrebuchetFont(12.5f, true), QRectF(tx, y + 3.5, 400, 18),
                     Palette.Text, kNearLine);
    if (!l.countText.isEmpty()) {
        DrawStringInRect(p, l.countText, *TrebuchetFont(11, false),
                         QRectF(tx + l.nameWidth, y + 5, 100, 16), Palette.TextMuted, kNearLine);
    }
    RecordWidget("RewardChip", r, name);
}

}  // namespace

float DrawRewardChip(QPainter& p, float x, float y, const QString& name, std::int64_t count,
                     const std::string& iconRef, bool draw) {
    const RewardChipLayout l = LayOutRewardChip(name, count, iconRef);
    // With draw off the painter is left untouched and the call only measures, so the returned
    // width is the same either way.
    if (draw) PaintRewardChip(p, x, y, name, iconRef, l);
    return l.width;
}

float DrawRewardChipFlow(QPainter& p, float x, float y, float width,
                         const std::vector<RewardChipItem>& rewards, std::uint64_t moreCount,
                         bool draw) {
    float cx = x, cy = y;
    for (const auto& reward : rewards) {
        const RewardChipLayout l = LayOutRewardChip(reward.name, reward.count, reward.icon);
        // Here the limit is relative to x, and the gap after a chip does not count towards the
        // fit. With width 200, chips of 90 land at 0 and 95; a third would start at 190 and moves
        // to the next row, for a total height of 53.
        if (cx > x && cx + l.width > x + width) {
            cx = x;
            cy += 29;
        }
        // Only painting depends on draw; the position advances regardless, so a measuring pass
        // returns the height a painting pass will use.
        if (draw) PaintRewardChip(p, cx, cy, reward.name, reward.icon, l);
        cx += l.width + 5;
    }
    if (moreCount != 0) {
        const QFont& font = *TrebuchetFont(12, false);
        const QString text = QStringLiteral("and ") + QString::number(qulonglong(moreCount)) +
                             QStringLiteral(" more");
        const float m = MeasureTextWidth(text, font);
        // The closing note wraps like a chip and can add a row: at 170 of 200, a note 50 wide
        // moves down 29, and the returned height includes that.
        if (cx + m > x + width) {
            cx = x;
            cy += 29;
        }
        if (draw) {
            DrawStringInRect(p, text, font, QRectF(cx + 2, cy + 4, 200, 18), Palette.TextMuted,
                             kNearLine);
        }
    }
    return cy - y + 24;
}

float DrawTagPill(QPainter& p, float x, float y, const QString& text, Argb topColor,
                  Argb bottomColor, float fontSize) {
    // Capitals differ in width from small letters, so the text is converted before it is measured.
    // The pill adds 8 on each side and is 9 higher than the font size.
    const QString up = UpperCaseUnits(text);
    const QFont& font = *ArialBlackFont(fontSize);
    const float t = MeasureTextWidth(up, font);
    const QRectF r(x, y, t + 16, fontSize + 9);
    FillRoundRectGradient(p, r, 5, {{0, topColor}, {1, bottomColor}},
                          int(GradientDirection::TopToBottom));
    DrawStringInRect(p, up, font, r, Palette.Navy, kCentredLine);
    RecordWidget("TagPill", r, up, topColor);
    return t + 16;
}

float DrawPill(QPainter& p, float x, float y, const QString& text, Argb fillColor, Argb textColor,
               float fontSize) {
    const QString up = UpperCaseUnits(text);
    const QFont& font = *TrebuchetFont(fontSize, true);
    const float t = MeasureTextWidth(up, font);
    // Half of this height is the corner radius, which makes the ends fully round: font size 10
    // gives height 17 and radius 8.5.
    const float h = fontSize + 7;
    const QRectF r(x, y, t + 14, h);
    FillRoundRect(p, r, h / 2, fillColor);
    DrawStringInRect(p, up, font, r, textColor, kCentredLine);
    RecordWidget("Pill", r, up, fillColor);
    return t + 14;
}

QString RarityName(std::int64_t rarity) {
    static const char* const names[5] = {"No rarity", "Common", "Uncommon", "Rare", "Zenith rare"};
    // The range test must come before the array access; values outside 0 to 4 give a null string.
    return rarity >= 0 && rarity <= 4 ? QString::fromLatin1(names[rarity]) : QString();
}

float DrawRarityPill(QPainter& p, float x, float y, std::int64_t rarity) {
    // Nothing is drawn or recorded below 1, and the zero width tells the caller so. Values above 4
    // are treated as 4, so 7 shows the same pill as 4.
    if (rarity < 1) return 0;
    const std::int64_t r4 = std::min<std::int64_t>(rarity, 4);
    const QString name = UpperCaseUnits(RarityName(r4));
    const QFont& font = *TrebuchetFont(10.5f, true);
    const float w = MeasureTextWidth(name, font) + 14;
    const QRectF r(x, y, w, 17.5);
    Argb face = 0;
    switch (r4) {
        case 1:
            face = 0xFFE8F0F6;
            break;
        case 2:
            face = 0xFF9DF06A;
            break;
        case 3:
            face = 0xFF6FD3FF;
            break;
        default:
            break;
    }
    if (r4 >= 4) {
        FillRoundRectGradient(p, r, 8.75f, {{0, 0xFFE6B3FF}, {1, 0xFFFFD6F3}},
                              int(GradientDirection::LeftToRight));
        // The gradient has already been painted; this colour only stands for it in the record.
        face = 0xFFE6B3FF;
    } else {
        FillRoundRect(p, r, 8.75f, face);
    }
    DrawStringInRect(p, name, font, r, Palette.Navy, kCentredLine);
    RecordWidget("RarityPill", r, name, face);
    return w;
}

void DrawKindTag(QPainter& p, float x, float y, const QString& text) {
    const QFont& font = *TrebuchetFont(10.5f, true);
    const float t = MeasureTextWidth(UpperCaseUnits(text), font);
    // The factor 1.12 allows for the extra letter spacing, which the plain measurement leaves out.
    // A text of 50 gives a tag 86 wide: the text has from 12 to 68, and the slanted right side
    // begins at 70.
    const float right = x + 1.12f * t + 30;
    QPainterPath path;
    path.addPolygon(QPolygonF({QPointF(x, y + 22), QPointF(x, y + 5), QPointF(x + 5, y),
                               QPointF(right - 16, y), QPointF(right, y + 22)}));
    path.closeSubpath();
    p.fillPath(path, QBrush(ToQColor(0xF20C2E60)));
    DrawSpacedCaps(p, text, font, x + 12, y + 5, 0xFF60B6F0, 1.2f);
    RecordWidget("KindTag", QRectF(x, y, right - x, 22), UpperCaseUnits(text), 0xF20C2E60);
}

QString FormatDollarPrice(std::int64_t cents) {
    // Whole dollars and cents come from the magnitude so a negative price carries one sign.
    const std::uint64_t m = Magnitude(cents);
    // Padding keeps two digits after the point, so 1205 gives $12.05. Adding the sign separately
    // matters below one dollar: -5 has zero whole dollars, yet must read -$0.05.
    const QString digits = QString::number(qulonglong(m % 100)).rightJustified(2, u'0');
    return (cents < 0 ? QStringLiteral("-$") : QStringLiteral("$")) +
           QString::number(qulonglong(m / 100)) + u'.' + digits;
}

void DrawDollarPrice(QPainter& p, std::int64_t cents, float emSize, float x, float y) {
    const QString text = FormatDollarPrice(cents);
    const QRectF ink = DrawStrokedDisplayText(
        p, text, emSize, QRectF(x, y, 0, 0), AlignNear, AlignNear, false, Palette.Umber,
        0.12f * emSize,
        LinearGradientBrush(QRectF(x, y, 5 * emSize, 1.2f * emSize), GradientDirection::TopToBottom,
                            {{0, 0xFFFFF6C4}, {1, 0xFFFFC43C}}));
    if (IsRecording()) {
        // If there is no ink, the record falls back to an empty rectangle that still holds the
        // position.
        RecordPaint({PaintOp::DisplayText, QStringLiteral("DollarPrice"), text,
                     ink.isNull() ? QRectF(x, y, 0, 0) : ink, 0xFFFFF6C4, emSize,
                     QStringLiteral("Display"), false, text});
    }
}

QString FormatThousandsText(std::int64_t value) {
    const QString digits = QString::number(qulonglong(Magnitude(value)));
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before index 1 and one before index 4, giving 1,234,567. Testing i > 0 stops 123 from
        // becoming ,123.
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    // The sign is added after grouping so that it is not counted as a digit.
    return value < 0 ? u'-' + out : out;
}

float DrawZorinsAmount(QPainter& p, float x, float y, std::int64_t amount, float size) {
    const float s = size;
    // One size drives the coin's diameter and the number's font. At size 20 the coin's centre is
    // (10,13) from the origin and the gradient's extra point is (7,9), up and to the left.
    const QRectF coin(x, y + 0.15f * s, s, s);
    QPainterPath circle;
    circle.addEllipse(coin);
    p.fillPath(circle,
               PathGradientBrush(coin.center(), s / 2, s / 2, QPointF(x + 0.35f * s, y + 0.45f * s),
                                 {{0, 0xFFB98300}, {0.55f, 0xFFFFD23A}, {1, 0xFFFFF7C2}}));
    const QString number = FormatThousandsText(amount);
    const QFont& numberFont = *TrebuchetFont(s, true);
    const QFont& wordFont = *TrebuchetFont(0.92f * s, false);
    // The leading space is part of the measured word and separates it from the number. At size 20
    // with a number 50 wide, the number starts at 25 and the word at 75.
    const QString word = QStringLiteral(" zorins");
    DrawStringInRect(p, number, numberFont, QRectF(x + s + 5, y, 400, 1.4f * s), 0xFFFFF3A6,
                     kNearLine);
    const float n = MeasureTextWidth(number, numberFont);
    DrawStringInRect(p, word, wordFont, QRectF(x + s + 5 + n, y + 0.06f * s, 200, 1.4f * s),
                     Palette.TextMuted, kNearLine);
    const float width = s + 5 + n + MeasureTextWidth(word, wordFont);
    RecordWidget("ZorinsAmount", QRectF(x, y, width, 1.4f * s), number + word, 0xFFFFF3A6);
    return width;
}

ClickHandler ReturnCapturedAction(Action action) {
    // Captured by value, because the handler runs after this call has returned.
    return [action] { return action; };
}

ClickHandler OpenItemOverlay(std::string itemId) {
    // The handler owns its id, so the caller's string may go away. The hook is looked up at click
    // time, and the repaint is requested even when none is set.
    return [id = std::move(itemId)] {
        if (Hooks().setItemOverlayId) Hooks().setItemOverlayId(id);
        return Action::Repaint;
    };
}

ClickHandler CloseItemOverlay() {
    return [] {
        if (Hooks().setItemOverlayId) Hooks().setItemOverlayId(std::string());
        return Action::Repaint;
    };
}

}  // namespace lodestar
