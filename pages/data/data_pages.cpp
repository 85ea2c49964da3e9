#include "pages/data/data_pages.h"

#include "pages/data/calendar_page.h"
#include "pages/data/economy_page.h"
#include "pages/data/item_overlay.h"
#include "pages/data/mod_store.h"
#include "window/page_frame.h"

namespace lodestar {

void InstallDataPages() {
    PagePainters().economy = [](QPainter& g) { return PaintEconomyPage(g); };
    PagePainters().calendar = [](QPainter& g) { return PaintCalendarPage(g); };
    PagePainters().mods = [](QPainter& g) { return PaintModStorePage(g); };
    // The full overlay: it also dispatches the Store items that the Zenith page's detail shows.
    OverlayPainters().itemDetail = [](QPainter& g) { PaintItemDetailOverlay(g); };
}

}  // namespace lodestar
