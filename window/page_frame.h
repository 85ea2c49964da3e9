// The page frame: page numbering, the current page, scroll offsets, PaintPage and the backdrop.
//
// Geometry is in logical units of the 1280 x 820 window. The top 60 units are the top bar; the
// content band is y 60 to 820. A page paints in page coordinates (screen y + its scroll offset)
// under the clip (0, 60, 1280, 760) and returns its content height.
//
// Index:
//   PageId, PagePainters               the seven pages and their painters (filled by the pages)
//   OverlayPainters                    the item detail, perk detail and checkout status overlays
//   CurrentPage, PageScroll, PageContentHeight, VisiblePageBand, PlayPanelRect
//   PaintPage, SetPage, GoToPage, GoToCalendar, ScrollByWheel, GetPlayPanelRect
//   DrawBackdrop, DrawBackdropScene
#pragma once

#include <QRectF>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

struct LauncherViewState;

enum class PageId : int {
    Home = 1,
    Mods = 2,
    Zenith = 3,
    Dlc = 4,
    BattlePass = 5,
    Economy = 6,
    Calendar = 7,
};

inline constexpr int kPageSlots = 8;  // slot 0 stays empty

// The painters of the pages; each returns its content height in page units. A page that has
// not installed its painter paints nothing and counts as height 0.
struct PagePainterTable {
    std::function<float(QPainter&, const LauncherViewState&)> home;  // PaintHomePage
    std::function<float(QPainter&)> mods;                            // PaintModStorePage
    std::function<float(QPainter&)> zenith;                          // PaintZenithPage
    std::function<float(QPainter&)> dlc;                             // PaintDlcPage
    std::function<float(QPainter&)> battlePass;                      // PaintBattlePassPage
    std::function<float(QPainter&)> economy;                         // PaintEconomyPage
    std::function<float(QPainter&)> calendar;                        // PaintCalendarPage
    // HomePageIcons: the pictures a Home paint draws, decoded side by side (with the background)
    // before the first of them is drawn.
    std::function<std::vector<std::string>()> homeIcons;
};
PagePainterTable& PagePainters();

// The overlays painted after the top bar in screen coordinates; they register Modal regions.
struct OverlayPainterTable {
    std::function<void(QPainter&)> itemDetail;      // PaintItemDetailOverlay
    std::function<void(QPainter&)> perkDetail;      // PaintPerkDetailOverlay
    std::function<void(QPainter&)> checkoutStatus;  // PaintCheckoutStatusPanel
};
OverlayPainterTable& OverlayPainters();

struct PageBand {
    float top = 60;
    float bottom = 820;
};

// The page shown; Home at start.
PageId CurrentPage();
// Makes page current without anything SetPage clears (the idle pre-paint puts it back after).
void SetCurrentPageRaw(PageId page);
// The scroll offset of a page (0 = top); kept across page switches.
float& PageScroll(PageId page);
// The content height the page's painter returned at its last paint.
float& PageContentHeight(PageId page);
// The part of the current page on screen, in page coordinates (written by PaintPage).
extern PageBand VisiblePageBand;
// The Home page's play panel: page coordinates while painting, screen coordinates after.
extern QRectF PlayPanelRect;

// Paints one frame; true asks the caller to paint once more (the offset changed after the
// page had painted).
bool PaintPage(QPainter& g, const LauncherViewState& view);
// Switches page; always Repaint.
Action SetPage(PageId page);
// The same as SetPage, for the dispatcher and the setup job.
int GoToPage(PageId page);
// The calendar button's handler: today's month, no day selected; Repaint.
Action GoToCalendar();
// Wheel scrolling at screen (x, y); true when the offset changed.
bool ScrollByWheel(float x, float y, std::int16_t wheelDelta);
// The play panel's rectangle in screen coordinates.
QRectF GetPlayPanelRect();

// The backdrop behind every page but Home, rendered once per device size.
void DrawBackdrop(QPainter& g);
void DrawBackdropScene(QPainter& g);
// Frees the backdrop's bitmap (at exit).
void ReleaseBackdrop();

// Puts the frame back to its start state (tests).
void ResetPageFrame();

}  // namespace lodestar
