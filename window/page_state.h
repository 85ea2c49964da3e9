// Interaction state of the pages that the frame, the painting host and the input handlers
// read and clear. The pages own what they draw from it; everything here lives on the window
// thread and is not locked.
//
// Index:
//   CheckoutPanelState, CheckoutStatusPanel  the checkout status panel
//   ZenithPageLayout, ZenithPageState        the Zenith page's geometry and pointer state
//   HomeCarousels                            the Home page's banner and leader carousels
//   EconomyView, ModStoreView, CalendarView  the data pages' view states
//   ItemOverlayId, SelectedShowcaseId, LeaderboardMetric, PendingScrollAnchor
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lodestar {

struct Content;
struct Json;

// 0 Confirming, 1 Complete, 2 Pending.
enum class CheckoutPanelState : int { Confirming = 0, Complete = 1, Pending = 2 };

struct CheckoutStatusPanel {
    bool open = false;
    CheckoutPanelState state = CheckoutPanelState::Confirming;
    bool itemMode = false;  // an item checkout (narrower panel) rather than the membership
};

// Written by the Zenith page on every paint (page coordinates).
struct ZenithPageLayout {
    float x = 12;
    float y = 72;
    float width = 1256;
    float heroHeight = 0;
    bool heroPainted = false;  // cleared at the start of every paint
    float perksTop = 0;        // target of the scroll anchor "perks"
    float shopTop = 0;         // target of the scroll anchor "shop"
};

struct ZenithPageState {
    std::string selectedPerkKey;  // the perk detail is open while not empty
    bool lifetimeChosen = false;
    bool buyHovered = false;  // written by UpdateHover only
    bool buyPressed = false;
    bool videoHovered = false;
    bool buyFocused = false;  // toggled by Tab on the Zenith page
    std::uint64_t videoIndex = 0;
    std::uint64_t previousVideoIndex = 0;
    std::uint64_t transitionStartMs = 0;
    std::uint64_t lastChangeMs = 0;
};

struct HomeCarousels {
    std::uint64_t bannerIndex = 0;
    std::uint64_t previousBannerIndex = 0;
    float bannerSwitchTime = 0;  // animation seconds
    std::uint64_t leaderSlideIndex = 0;
    std::uint64_t previousLeaderSlideIndex = 0;
    float leaderSwitchTime = 0;
    bool logsExpanded = false;  // the "Checks and logs" section
};

// The economy table's sort columns; a column that does not sort is -1.
enum class EconomySortColumn : int {
    Worth = 0,
    Level = 1,
    Rarity = 2,
    Price = 3,
    Sell = 4,
    Name = 5,
    Owned = 6
};

// The search texts hold at most 40 UTF-16 units; only OnTextKey edits them.
struct EconomyView {
    QString searchText;
    std::string slot;                   // empty: every slot
    std::set<std::int64_t> rarities;    // 0..4
    std::set<std::string> sourceKinds;  // filter names ("drop", ..., "none")
    bool tradeableOnly = false;
    bool ownedOnly = false;
    EconomySortColumn sortColumn = EconomySortColumn::Worth;
    bool descending = true;
    // The list shown and what it was built from: the filter key and the snapshot it points into.
    std::vector<const Json*> filtered;
    QString filterKey;
    std::shared_ptr<const Content> filteredSnapshot;
    // The snapshot whose rows the row cache holds.
    std::shared_ptr<const Content> rowCacheSnapshot;
};

struct ModStoreView {
    QString searchText;
    std::string showFilter;  // "", "built in", "loadable" or a category key
    std::string patchId;
    std::string selectedSourceId;
    // Source ids are per patch: the selection names the patch of the selected source as well.
    std::string selectedPatchId;
};

struct CalendarView {
    int selectedDay = -1;  // -1 for none
    int monthOffset = 0;   // months from the current month
};

inline constexpr int kSearchTextLimit = 40;

// The open item detail overlay's id; empty when closed ("eco:" ids show the economy item).
extern std::string ItemOverlayId;
// The DLC showcase shown by the DLC page; empty for the list.
extern std::string SelectedShowcaseId;
// The same text under the name the DLC pages use.
extern std::string& DlcShowcaseId;
// The key of the leaderboard the economy page shows; "worth" at start.
extern std::string LeaderboardMetric;
// "shop" or "perks": the section the next Zenith paint scrolls to; empty when none.
extern std::string PendingScrollAnchor;

extern CheckoutStatusPanel CheckoutStatus;
extern ZenithPageLayout ZenithLayout;
extern ZenithPageState ZenithState;
extern HomeCarousels HomeCarousel;
extern EconomyView EconomyViewState;
extern ModStoreView ModStoreViewState;
extern CalendarView CalendarViewState;

// Puts every record above back to its start value (tests, and a window opened twice).
void ResetPageState();

}  // namespace lodestar
