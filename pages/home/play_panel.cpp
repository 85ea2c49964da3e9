/*
 * Paints the panel at fixed page coordinates and, in the same pass, registers the click regions
 * and hover widgets that go with what was painted. DrawPlayPanel first works out the height from
 * the log, because the background goes under everything else, then draws the busy or idle row, the
 * steps, the version strip and the log list. Parts that stand still are cached under keys naming
 * the state they depend on, while moving parts are handed over as HotWidgets that read
 * AnimationTime themselves. The open or closed log is kept in HomeCarousel, which a click handler
 * here flips and the next paint reads.
 */
#include "pages/home/play_panel.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "pages/home/home_drawing.h"
#include "window/animation.h"
#include "window/content/icon_images.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/home_art.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

// The values of view.state. The settings panel defines three of them again for itself, so a
// changed number must be changed there too.
constexpr int kNotInstalled = 0, kReady = 1, kBusy = 2, kNeedsRepair = 3;
// Colours are written alpha first: 0xFF is opaque, and the 0xCC of the strip text is 80 percent.
constexpr Argb kPendingGrey = 0xFF5D7086;
constexpr Argb kStripText = 0xCCA9CDE6;
constexpr float kTop = 439.868f;  // the panel's top in page coordinates
constexpr int kShownLogEntries = 10;

// Pending leaves the switch for the shared return, so a value outside the enum comes out grey as
// well.
Argb StepColor(StepStatus s) {
    switch (s) {
        case StepStatus::Active:
            return Palette.Gold;
        case StepStatus::Done:
            return Palette.Green;
        case StepStatus::Failed:
            return Palette.Red;
        case StepStatus::Pending:
            break;
    }
    return kPendingGrey;
}

// kNotInstalled has no case of its own: it and any unknown number fall through to grey, just as
// they fall through to "not installed yet" in StateWord.
Argb StateColor(int state) {
    switch (state) {
        case kBusy:
            return Palette.Gold;
        case kReady:
            return Palette.Green;
        case kNeedsRepair:
            return Palette.Red;
    }
    return kPendingGrey;
}

QString StateWord(int state) {
    switch (state) {
        case kBusy:
            return QStringLiteral("working");
        case kReady:
            return QStringLiteral("ready to play");
        case kNeedsRepair:
            return QStringLiteral("needs a fix");
    }
    return QStringLiteral("not installed yet");
}

// Called only from the idle row, which is not drawn while busy, so kBusy needs no text here; it
// would get the install sentence.
QString IdleLine(int state) {
    if (state == kReady) {
        return QStringLiteral("Your game is installed. Play checks for updates, then starts it.");
    }
    if (state == kNeedsRepair) {
        return QStringLiteral(
            "Something needs fixing: Play repairs what it can, then starts the game.");
    }
    return QStringLiteral(
        "Play installs Tamblewick Lodestar and its required parts, then takes you into Ward "
        "Seven.");
}

void DrawBusyRow(QPainter& g, const LauncherViewState& view) {
    DrawKickerSmall(g,
                    view.checkOnly ? QStringLiteral("Getting ready")
                                   : QStringLiteral("Your adventure is loading"),
                    363, kTop + 22, Palette.AccentLight);
    const QRectF track(363, kTop + 48, 440, 12);
    FillRoundRect(g, track, 6, 0x23FFFFFF);
    // The lower clamp also protects the cast to unsigned further down, where a negative value
    // would become enormous. For the bar the value is capped at 100 too: 25 fills 110 of the 440
    // units and 130 fills all of it.
    const int progress = std::max(view.progress, 0);
    const float w = float(std::min(progress, 100)) * 440.0f / 100.0f;
    // The corners have radius 6, so the fill is never narrower than 12: 1 percent is 4.4 units but
    // is drawn 12 wide. At 0 nothing is drawn and the track stays empty.
    if (w > 1) {
        DrawGlow(g, QRectF(track.x(), track.y(), w, 12), 6, 0x9986E83F, 8);
        FillRoundRectTwoStop(g, QRectF(track.x(), track.y(), std::max(12.0f, w), 12), 6,
                             {{0, 0xFFB6F56A}, {1, 0xFF3F9A12}});
    }
    // The stripes move, so they are a widget rather than part of this paint. It has no key and no
    // rect, only an area to paint, which is the track grown by 10 on each side. Its live value is
    // a whole number that steps 20 times per second of animation time.
    HotWidget stripes;
    stripes.paintRect = QRectF(353, kTop + 38, 460, 32);
    stripes.liveValue = [] { return std::int64_t(AnimationTime * 20); };
    // track and progress are captured by value because the widget is handed over and can outlive
    // this function's locals.
    stripes.painter = [track, progress](QPainter& p, float, bool) {
        DrawProgressStripes(p, track, unsigned(progress), AnimationTime);
    };
    AddHotWidget(std::move(stripes));

    DrawTextInRect(g, QString::number(view.progress) + QLatin1Char('%'), *TrebuchetFont(13, true),
                   QRectF(813, kTop + 44, 50, 18), Palette.Green, AlignNear, AlignNear, false);
    // A job that only checks offers no Cancel, so the row ends with the percentage.
    if (view.checkOnly) return;
    const QString label =
        view.cancelling ? QStringLiteral("Cancelling\u2026") : QStringLiteral("Cancel");
    // The pill's width is known only once it has been drawn, so its region is built afterwards.
    // While cancelling the pill still shows, but the return below leaves it without a region or
    // highlight, so the job cannot be cancelled twice.
    const float w2 = DrawSmallPillCached(g, 867, kTop + 41, label, PillRed, !view.cancelling);
    if (view.cancelling) return;
    const QRectF pill(867, kTop + 41, w2, 24);
    AddHitRegion(pill, [] { return Action::Cancel; });
    AddHoverHighlight("cancel", pill, 0xB2FF5A46);
}

void DrawIdleRow(QPainter& g, const LauncherViewState& view) {
    // Checked before anything is registered: without the picture there would otherwise be an
    // invisible area that starts the game on a click.
    if (!GetIconBitmap(kPlayNowIcon)) return;
    const QRectF R(359, kTop + 18, 307, 62);
    AddHitRegion(R, [] { return Action::Play; });
    HotWidget play;
    play.key = "play";
    play.rect = R;
    // DrawPlayNowButton paints its glow up to 22 units outside R, so the widget's area has to be
    // larger than the button; 24 covers it.
    play.paintRect = GrowRect(R, 24);
    // Reports the glow's level, not the time: the value changes only when a different one of the
    // 16 glow pictures is due.
    play.liveValue = [] { return PlayGlowLevel(AnimationTime); };
    play.painter = [R](QPainter& p, float hover, bool pressed) {
        DrawPlayNowButton(p, R, hover, pressed);
    };
    AddHotWidget(std::move(play));
    DrawWrappedText(g, IdleLine(view.state), *TrebuchetFont(14, true), 683, kTop + 32, 567,
                    0xFFD9F2FF, 2);
}

// Places the steps by measured text: each label starts 18 right of its dot and the next dot
// follows 22 after the label. A label 120 wide puts the next dot 160 further on. A pending step
// has no glow and muted text.
void DrawStepRow(QPainter& g, const std::array<StepStatus, 3>& steps) {
    static const QString kLabels[3] = {QStringLiteral("Check the game files"),
                                       QStringLiteral("Get updates from the game's site"),
                                       QStringLiteral("Start Tamblewick")};
    const QFont& font = *TrebuchetFont(13, false);
    float x = 363;
    for (int i = 0; i < 3; ++i) {
        const StepStatus s = steps[std::size_t(i)];
        const Argb color = StepColor(s);
        const QRectF dot(x, kTop + 97, 12, 12);
        if (s != StepStatus::Pending) DrawGlow(g, dot, 6, color, 6);
        FillEllipse(g, dot, color);
        DrawTextInRect(g, kLabels[i], font, QRectF(x + 18, kTop + 94, 300, 18),
                       s != StepStatus::Pending ? Palette.Text : Palette.TextMuted, AlignNear,
                       AlignNear, false);
        x += MeasureTextWidth(kLabels[i], font) + 18 + 22;
    }
}

// The steps depend only on their statuses: each combination is one cached picture.
void DrawSteps(QPainter& g, const LauncherViewState& view) {
    const std::array<StepStatus, 3> steps = SetupStepStatuses(view);
    std::string key = "home-steps|";
    // One digit per step: Done, Active, Pending gives "home-steps|210".
    for (const StepStatus s : steps) key += char('0' + int(s));
    // The first dot's glow reaches 6 to the left; the labels end well inside the strip.
    DrawCachedInPlace(g, key, QRectF(343, kTop + 88, 923, 30),
                      [&steps](QPainter& p) { DrawStepRow(p, steps); });
}

void DrawVersionStrip(QPainter& g, const LauncherViewState& view) {
    // The strip's band, rules and state dot depend on the state alone: one cached picture each.
    const int state = view.state;
    // Everything the painter uses must follow from state, since the key holds nothing else. The
    // area is 45 tall for a band of 44 so that the lower rule, which starts where the band ends,
    // is inside the picture.
    DrawCachedInPlace(g, "home-strip|" + std::to_string(state), QRectF(343, kTop + 128, 923, 45),
                      [state](QPainter& p) {
                          FillRoundRect(p, QRectF(343, kTop + 128, 923, 44), 0, 0x6603122A);
                          DrawHRule(p, 343, kTop + 128, 923, 0x383DE9FF);
                          const Argb stateColor = StateColor(state);
                          const QRectF dot(363, kTop + 144, 11, 11);
                          if (state != kNotInstalled) DrawGlow(p, dot, 5.5f, stateColor, 6);
                          FillEllipse(p, dot, stateColor);
                          DrawHRule(p, 343, kTop + 172, 923, Palette.Divider);
                      });

    const QFont& font = *TrebuchetFont(12, true);
    // The right-hand texts are laid out from right to left. x is the left edge of what has been
    // placed so far, and each piece moves it by its own width before being drawn there.
    float x = 1246;
    const QString launcher = QStringLiteral("Launcher ") + view.buildTag;
    x -= MeasureTextWidth(launcher, font);
    // The rectangle runs on to 1268, the panel's right edge, so a text slightly wider than
    // measured still has room.
    DrawTextInRect(g, launcher, font, QRectF(x, kTop + 141, 1268 - x, 18), kStripText, AlignNear,
                   AlignNear, false);
    if (view.launcherUpdated) {
        const QString updated = QStringLiteral("Updated");
        // Measured in capitals and at the pill's own 9.5 size, with 22 units added for the pill's
        // padding and spacing.
        x -= MeasureTextWidth(UpperCaseUnits(updated), *TrebuchetFont(9.5f, true)) + 14 + 8;
        DrawPill(g, x, kTop + 142, updated, Palette.Green, Palette.Navy, 9.5f);
        x -= 4;
    }
    if (!view.version.isEmpty()) {
        const QString game = QStringLiteral("Game ") + view.version + QStringLiteral("  \u00B7  ");
        x -= MeasureTextWidth(game, font) + 2;
        DrawTextInRect(g, game, font, QRectF(x, kTop + 141, 200, 18), kStripText, AlignNear,
                       AlignNear, false);
    }
    DrawTextInRect(g, QStringLiteral("Game"), *TrebuchetFont(13, true),
                   QRectF(382, kTop + 140, 60, 20), Palette.Text, AlignNear, AlignNear, false);
    // The status takes what is left between 427 and x, less a gap of 16: with x at 1000 it is 557
    // wide and ends at 984. The lower bound of 0 keeps a crowded strip from producing a negative
    // width.
    DrawTextInRect(g, view.status, *TrebuchetFont(13, false),
                   QRectF(427, kTop + 140, std::max(x - 443, 0.0f), 20),
                   view.state == kNeedsRepair ? 0xFFFFCA99 : Palette.TextMuted, AlignNear,
                   AlignNear, false);
}

void DrawLogsRow(QPainter& g, const LauncherViewState& view) {
    const bool open = HomeCarousel.logsExpanded;
    DrawTextInRect(g, open ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"),
                   *TrebuchetFont(12, true), QRectF(363, kTop + 185, 14, 18), Palette.AccentLight,
                   AlignNear, AlignNear, false);
    // c, the drawn width of the title, positions the rest of the row: the state word, the click
    // region and the hover underline.
    const float c = DrawSpacedCaps(g, QStringLiteral("Checks and logs"), *TrebuchetFont(11, true),
                                   379, kTop + 187, Palette.AccentLight, 1.1f);
    DrawTextInRect(g, QStringLiteral("\u00B7  ") + StateWord(view.state),
                   *TrebuchetFont(12.5f, false), QRectF(389 + c, kTop + 185, 300, 18),
                   Palette.TextMuted, AlignNear, AlignNear, false);
    const QRectF row(359, kTop + 178, c + 200, 30);
    // The handler only flips the flag and asks for a repaint. The panel's new height and the list
    // follow from DrawPlayPanel reading the flag again.
    AddHitRegion(row, [] {
        HomeCarousel.logsExpanded = !HomeCarousel.logsExpanded;
        return Action::Repaint;
    });
    HotWidget logs;
    logs.key = "logs";
    logs.rect = row;
    logs.paintRect = QRectF(359, kTop + 196, c + 40, 14);
    logs.painter = [c](QPainter& p, float hover, bool) {
        if (hover <= 0.003f) return;
        // The underline grows outwards from the middle of the title. With c at 120 and hover at
        // 0.5 it is 60 long and starts 30 in from the left, while its alpha rises with hover too.
        const float u = c * hover;
        const QRectF line(379 + (c - u) / 2, kTop + 202, u, 2);
        DrawGlow(p, line, 1, MakeArgb(0x3D, 0xE9, 0xFF, hover * 0.6f), 4);
        FillRoundRect(p, line, 1, MakeArgb(0x3D, 0xE9, 0xFF, hover));
    };
    AddHotWidget(std::move(logs));

    // Returns only after the row has been registered, since a closed list still needs its click
    // region to be opened.
    if (!open) return;
    if (view.log.isEmpty()) {
        DrawTextInRect(g, QStringLiteral("Nothing yet."), *TrebuchetFont(12.5f, false),
                       QRectF(379, kTop + 214, 400, 18), Palette.TextMuted, AlignNear, AlignNear,
                       false);
        return;
    }
    const QFont& mono = *GetFont(QStringLiteral("Consolas"), 12.5f, FontRegular);
    const qsizetype n = view.log.size();
    float y = kTop + 214;
    // Shows the newest entries with the oldest of them on top: of 37 entries, indices 27 to 36.
    // The step of 21 per line must match the one DrawPlayPanel uses for the height.
    for (qsizetype i = n - std::min<qsizetype>(n, kShownLogEntries); i < n; ++i) {
        DrawTextInRect(g, view.log[i], mono, QRectF(379, y, 867, 18), Palette.TextMuted, AlignNear,
                       AlignNear, false);
        y += 21;
    }
}

}  // namespace

// checkOnly is tested before the progress, so a check that reaches 100 still shows the first step
// as active. In other jobs the check counts as done, and 100 percent moves the activity from the
// updates to the start. When ready, the last step stays pending because the game is not running
// yet.
std::array<StepStatus, 3> SetupStepStatuses(const LauncherViewState& view) {
    using S = StepStatus;
    switch (view.state) {
        case kBusy:
            if (view.checkOnly) return {S::Active, S::Pending, S::Pending};
            if (view.progress >= 100) return {S::Done, S::Done, S::Active};
            return {S::Done, S::Active, S::Pending};
        case kReady:
            return {S::Done, S::Done, S::Pending};
        case kNeedsRepair:
            return {S::Failed, S::Pending, S::Pending};
    }
    return {S::Pending, S::Pending, S::Pending};
}

std::int64_t PlayGlowLevel(float animationSeconds) {
    // Maps the sine from -1..1 to 0..15 and rounds it: 8 at 0 s, 15 at 0.8 s and 0 at 2.4 s.
    return std::lround((std::sin(animationSeconds * 6.2832f / 3.2f) * 0.5f + 0.5f) * 15.0f);
}

float DrawPlayPanel(QPainter& g, const LauncherViewState& view) {
    const qsizetype shown = std::min<qsizetype>(view.log.size(), kShownLogEntries);
    // With the list open and 37 entries in the log, 10 are shown and the height is 214 + 210 + 12
    // = 436.
    const float height = 214 + (HomeCarousel.logsExpanded ? 21.0f * float(shown) + 12 : 0.0f);
    DrawPagePanelCached(g, QRectF(341, kTop, 927, height));
    if (view.state == kBusy) {
        DrawBusyRow(g, view);
    } else {
        DrawIdleRow(g, view);
    }
    // Set in both states, not only while a job runs; it encloses the busy row's bar as well as the
    // idle row's button.
    PlayPanelRect = QRectF(357, kTop + 16, 907, 70);
    DrawSteps(g, view);
    DrawVersionStrip(g, view);
    DrawLogsRow(g, view);
    return height;
}

void DrawPlayNowButton(QPainter& g, const QRectF& R, float hover, bool pressed) {
    const float pulse = float(PlayGlowLevel(AnimationTime));
    // Hover pulls the level from the pulse towards a steady 15: a pulse of 5 at hover 0.5 gives
    // 10, and at full hover the pulsing stops. Rounding to whole levels limits the cached glows to
    // 16.
    const std::int64_t level =
        std::min<std::int64_t>(std::lround((1 - hover) * pulse + hover * 15.0f), 15);
    const QRectF inner(R.x(), R.y() + 3, R.width() - 3, R.height() - 6);
    const QRectF glowRect = GrowRect(R, 22);
    DrawCachedRender(g, "playglow|" + std::to_string(level), glowRect,
                     [level, inner, glowRect](QPainter& p, const QRectF&) {
                         // This picture's origin is the corner of glowRect, so the button is
                         // shifted into it; the DrawCachedInPlace painters above use page
                         // coordinates instead. The blur runs from 8 at level 0 to 16 at level 15,
                         // which stays within the margin of 22.
                         const QRectF i = inner.translated(-glowRect.topLeft());
                         const float f = float(level) / 15.0f;
                         DrawGlow(p, i, float(i.height() / 2),
                                  MakeArgb(0x7E, 0xE0, 0x00, 0.28f + 0.42f * f), 8 + 8 * f);
                     });
    DrawImagePartCached(g, "playnow", GetIconBitmap(kPlayNowIcon), R);
    // The hover art is looked for (and decoded) only once the pointer is on the button.
    if (hover > 0.003f) {
        DrawImagePartCached(g, "playnow-on", GetHomeArt("playnow_on"), R, {}, hover);
    }
    if (pressed) FillRoundRect(g, inner, float(inner.height() / 2), 0x28000000);
}

}  // namespace lodestar
