// The data pages in the real launcher window: reached the way a player reaches them, with
// screenshots in build/screenshots/ for people to look at.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "tests/pages/page_test_support.h"
#include "window/hit_layers.h"
#include "window/main_window.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace {

using namespace lodestar;

class DataPagesDisplay : public twtest::PageDisplayTest {
  protected:
    // A left click at logical (x, y), delivered to the window as press and release.
    void ClickAt(float x, float y) {
        const float s = UiScale();
        const QPointF at(x * s, y * s);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(window, &e);
        }
        SettleFully();
    }
    // A mouse move to logical (x, y).
    void MoveTo(float x, float y) {
        const float s = UiScale();
        const QPointF at(x * s, y * s);
        QMouseEvent e(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    }
    // Settle, once the paint that starts a cross-fade has run.
    void SettleFully() {
        InvalidateWindow();  // a bare update() presents the last picture again
        twtest::ProcessEventsUntil([] { return false; }, 100);
        twtest::ProcessEventsUntil([] { return !CrossFadeRunning; }, 3000);
        twtest::ProcessEventsUntil([] { return false; }, 50);
    }
    // The centre of the hot widget of that key in the last paint.
    QPointF WidgetCentre(const std::string& key) {
        for (const HotWidget& w : HotWidgets()) {
            if (w.key == key) return w.rect.center();
        }
        return {};
    }
};

TEST_F(DataPagesDisplay, EconomyItemWindowCalendarAndModStore) {
    const QPointF tab = WidgetCentre("tab6");
    ASSERT_FALSE(tab.isNull());
    ClickAt(float(tab.x()), float(tab.y()));
    ASSERT_EQ(CurrentPage(), PageId::Economy);
    SettleFully();
    SaveScreenshot("economy");

    // A table row below the leaderboards: scrolled to with the wheel, clicked on screen.
    ScrollByWheel(640, 400, -640);
    SettleFully();
    const float scroll = PageScroll(PageId::Economy);
    QRectF row;
    for (const HitRegion& r : HitLayerOf(Layer::Page)) {
        if (r.rect.width() == 1252 && r.rect.height() == 47 && r.rect.y() - scroll > 120 &&
            r.rect.y() - scroll < 760) {
            row = r.rect;
            break;
        }
    }
    ASSERT_FALSE(row.isEmpty());
    ClickAt(float(row.x() + 200), float(row.y() - scroll + 20));
    ASSERT_EQ(ItemOverlayId.rfind("eco:", 0), 0u) << ItemOverlayId;
    SaveScreenshot("item-window");
    ClickAt(20, 790);  // the backdrop closes it
    EXPECT_TRUE(ItemOverlayId.empty());

    ClickAt(1038, 30);  // the calendar button
    ASSERT_EQ(CurrentPage(), PageId::Calendar);
    SaveScreenshot("calendar");

    SetPage(PageId::Mods);  // no control leads to the mod store
    MoveTo(640, 500);       // input wakes the animation timer that runs the cross-fade
    SettleFully();
    EXPECT_EQ(CurrentPage(), PageId::Mods);
    EXPECT_GT(PageContentHeight(PageId::Mods), 0);
    SaveScreenshot("mods");
}

}  // namespace
