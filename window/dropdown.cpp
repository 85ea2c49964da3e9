/*
 * Keeps at most one drop-down open, named by its key, and handles typed characters and the link
 * waiting to be opened. During a paint DrawDropdown draws a box and, for the open one, stores its
 * rectangle and options; DrawOpenDropdown must run after it to draw that list and register its
 * regions. The list is rebuilt by painting, while the open key outlives the paint.
 */
#include "window/dropdown.h"

#include <QPainter>
#include <algorithm>
#include <memory>
#include <utility>

#include "tw_build_settings.h"
#include "web/site_url.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/dropdown_drawing.h"

namespace lodestar {

std::string OpenDropdownKey;

namespace {

struct OpenDropdownListState {
    QRectF anchor;
    std::vector<DropdownOption> options;
};

// Null until the open drop-down is drawn again after a discard, so a key whose box is not painted
// shows no list.
std::unique_ptr<OpenDropdownListState> g_openList;
QString g_pendingLink;

// An open drop-down does not count here, so a search field still takes characters while one is
// open.
bool AnyOverlayOpen() {
    return !ItemOverlayId.empty() || CheckoutStatus.open || !ZenithState.selectedPerkKey.empty();
}

}  // namespace

void DrawDropdown(QPainter& g, const std::string& key, const QRectF& rect, const QString& valueText,
                  std::vector<DropdownOption> options) {
    const bool open = OpenDropdownKey == key;
    DrawDropdownBox(g, rect, valueText, open);
    // The handler holds its own copy of key, because it runs on a later click, when the caller's
    // string may be gone.
    AddHitRegion(rect, [key] { return ToggleDropdown(key); });
    if (open) {
        g_openList = std::make_unique<OpenDropdownListState>(
            OpenDropdownListState{rect, std::move(options)});
    }
}

void DrawOpenDropdown(QPainter& g) {
    if (!g_openList) return;
    const QRectF& A = g_openList->anchor;
    const int n = int(g_openList->options.size());
    // The list is at least 200 wide, even under a narrower box. Rows are 26 high with 4 above and
    // below, so three options make it 86 high.
    const float W = std::max<float>(200, float(A.width()));
    const QRectF L(A.x(), A.y() + A.height() + 4, W, n * 26 + 8);
    DrawDropdownListFrame(g, L);
    for (int i = 0; i < n; ++i) {
        const float r = float(L.y()) + 4 + 26 * i;
        const DropdownOption& o = g_openList->options[std::size_t(i)];
        DrawDropdownRow(g, L, r, o.label, i == 0);
        // Rows are registered before the list as a whole: the hit test takes the first region that
        // holds the point, so the other order would hide the options.
        AddLayerRegion(Layer::Dropdown, QRectF(L.x() + 4, r, W - 8, 26), o.onSelect, true);
    }
    // A click on the border or margin of the list keeps it open and shows the arrow.
    AddLayerRegion(
        Layer::Dropdown, L, [] { return Action::None; }, false);
}

void DiscardOpenDropdownList() { g_openList.reset(); }
bool HasOpenDropdownList() { return g_openList != nullptr; }

Action ToggleDropdown(const std::string& key) {
    if (OpenDropdownKey == key) {
        OpenDropdownKey.clear();
    } else {
        OpenDropdownKey = key;
    }
    return Action::Repaint;
}

// Escape first closes whatever is open, all at once; only when nothing was open does it go on to
// clear the search text.
bool OnTextKey(char16_t ch) {
    if (ch == 27) {
        if (!ItemOverlayId.empty() || !OpenDropdownKey.empty() ||
            !ModStoreViewState.selectedSourceId.empty() || CheckoutStatus.open ||
            !ZenithState.selectedPerkKey.empty()) {
            ItemOverlayId.clear();
            CheckoutStatus.open = false;
            OpenDropdownKey.clear();
            ModStoreViewState.selectedSourceId.clear();
            ZenithState.selectedPerkKey.clear();
            return true;
        }
    } else {
        if (AnyOverlayOpen()) return false;
        // Tab is taken only on this page; elsewhere it ends among the control characters refused
        // below.
        if (ch == 9 && CurrentPage() == PageId::Zenith) {
            ZenithState.buyFocused = !ZenithState.buyFocused;
            return true;
        }
    }
    QString* text = nullptr;
    if (CurrentPage() == PageId::Economy) text = &EconomyViewState.searchText;
    if (CurrentPage() == PageId::Mods) text = &ModStoreViewState.searchText;
    if (!text) return false;
    if (ch == 8) {
        if (text->isEmpty()) return false;
        text->chop(1);
    } else if (ch == 27) {
        if (text->isEmpty()) return false;
        text->clear();
    } else if (ch < 32) {
        return false;
    } else if (text->size() >= kSearchTextLimit) {
        return false;
    } else {
        text->append(QChar(ch));
    }
    // Reached only when the text really changed; the refusals above leave the scroll position
    // alone.
    PageScroll(CurrentPage()) = 0;
    return true;
}

QString PendingLinkUrl() { return g_pendingLink; }

QString SiteOrigin() { return QStringLiteral("https://") + QString::fromUtf8(twbuild::kSiteHost); }

Action BuildSiteLink(const QString& path) {
    g_pendingLink = SiteOrigin() + path;
    return Action::OpenLink;
}

Action SetPendingLink(const std::string& url, Action action) {
    const QString wide = QString::fromUtf8(url.data(), qsizetype(url.size()));
    // The check comes before the assignment, so a refused address cannot replace an earlier link.
    if (!checkout::IsSiteUrl(wide)) return Action::None;
    g_pendingLink = wide;
    return action;
}

void ResetDropdownState() {
    OpenDropdownKey.clear();
    g_openList.reset();
    g_pendingLink.clear();
}

}  // namespace lodestar
