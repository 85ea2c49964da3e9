/*
 * Holds the pages' shared interaction records on the window thread; ResetPageState must restore
 * each to its start value.
 */
#include "window/page_state.h"

namespace lodestar {

std::string ItemOverlayId;
std::string SelectedShowcaseId;
// A reference, not a second string: clearing or setting either name changes both, so
// ResetPageState clears only one.
std::string& DlcShowcaseId = SelectedShowcaseId;
std::string LeaderboardMetric = "worth";
std::string PendingScrollAnchor;

CheckoutStatusPanel CheckoutStatus;
ZenithPageLayout ZenithLayout;
ZenithPageState ZenithState;
HomeCarousels HomeCarousel;
EconomyView EconomyViewState;
ModStoreView ModStoreViewState;
CalendarView CalendarViewState;

void ResetPageState() {
    ItemOverlayId.clear();
    SelectedShowcaseId.clear();
    LeaderboardMetric = "worth";
    PendingScrollAnchor.clear();
    CheckoutStatus = {};
    ZenithLayout = {};
    ZenithState = {};
    HomeCarousel = {};
    EconomyViewState = {};
    ModStoreViewState = {};
    CalendarViewState = {};
}

}  // namespace lodestar
