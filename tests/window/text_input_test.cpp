// Typed characters, Escape and Tab, and the pending link with its site check.
#include <gtest/gtest.h>

#include <QPainter>

#include "tw_build_settings.h"
#include "window/dropdown.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

// The tests write the window's global state directly, so each one starts from a reset world;
// otherwise an open overlay or a typed search would leak into the next test.
class TextInput : public ::testing::Test {
  protected:
    void SetUp() override {
        twtest::EnsureApp();
        twtest::ResetWindowWorld();
    }
    // The call stands left of the || so that each UTF-16 unit is delivered. With the operands
    // swapped, the first accepted unit would short-circuit the rest away.
    bool Type(const QString& s) {
        bool any = false;
        for (QChar c : s) any = OnTextKey(c.unicode()) || any;
        return any;
    }
};

TEST_F(TextInput, TypingEditsTheSearchOfThePageShown) {
    EXPECT_FALSE(Type(QStringLiteral("abc"))) << "Home has no search field";
    SetPage(PageId::Economy);
    // A scroll position other than zero makes the reset by the next edit visible.
    PageScroll(PageId::Economy) = 500;
    EXPECT_TRUE(Type(QStringLiteral("sw")));
    EXPECT_EQ(EconomyViewState.searchText, QStringLiteral("sw"));
    EXPECT_FLOAT_EQ(PageScroll(PageId::Economy), 0) << "each edit scrolls back to the top";
    // 8 is Backspace. Two presses take "sw" to "s" and then to nothing; the third finds nothing to
    // remove and reports the key as unused.
    EXPECT_TRUE(OnTextKey(8));
    EXPECT_EQ(EconomyViewState.searchText, QStringLiteral("s"));
    EXPECT_TRUE(OnTextKey(8));
    EXPECT_FALSE(OnTextKey(8)) << "Backspace on an empty text";
    EXPECT_FALSE(OnTextKey(13));
    EXPECT_FALSE(OnTextKey(9)) << "Tab off the Zenith page";

    SetPage(PageId::Mods);
    // Each page keeps its own search text. The Economy text was emptied above, so finding it still
    // empty shows that the x went to the Mods page alone.
    EXPECT_TRUE(Type(QStringLiteral("x")));
    EXPECT_EQ(ModStoreViewState.searchText, QStringLiteral("x"));
    EXPECT_TRUE(EconomyViewState.searchText.isEmpty());
}

TEST_F(TextInput, SearchTextHoldsFortyUtf16Units) {
    SetPage(PageId::Economy);
    // 39 units leave room for exactly one more.
    EXPECT_TRUE(Type(QString(39, QChar('a'))));
    // A character outside the basic plane is two units: only its first one still fits.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The limit counts units, not characters, so the first half of the pair becomes the 40th unit
    // and the second half is refused.
    EXPECT_TRUE(OnTextKey(clef.at(0).unicode()));
    EXPECT_EQ(EconomyViewState.searchText.size(), 40);
    EXPECT_FALSE(OnTextKey(clef.at(1).unicode())) << "the 41st unit is refused";
    EXPECT_FALSE(OnTextKey('b'));
    // A full text still accepts Backspace, since that shortens it.
    OpenDropdownKey = "slot";
    EXPECT_TRUE(OnTextKey(8)) << "typing works while a drop-down is open";
}

TEST_F(TextInput, EscapeClosesWhatIsOpenBeforeClearingTheSearch) {
    SetPage(PageId::Mods);
    Type(QStringLiteral("moss"));
    ModStoreViewState.selectedSourceId = "src";
    OpenDropdownKey = "slot";
    // One Escape closes both the selected source and the drop-down but keeps the text. The second
    // clears the text, and the third has nothing left to do and returns false.
    EXPECT_TRUE(OnTextKey(27));
    EXPECT_TRUE(ModStoreViewState.selectedSourceId.empty());
    EXPECT_TRUE(OpenDropdownKey.empty());
    EXPECT_EQ(ModStoreViewState.searchText, QStringLiteral("moss"));
    EXPECT_TRUE(OnTextKey(27));
    EXPECT_TRUE(ModStoreViewState.searchText.isEmpty());
    EXPECT_FALSE(OnTextKey(27));

    // Opens one overlay per pass: the item overlay for 0, the checkout panel for 1, the perk for
    // 2. The page is still Mods, which would take the letter if nothing covered it, and one Escape
    // must leave all three closed.
    for (int which = 0; which < 3; ++which) {
        ItemOverlayId = which == 0 ? "x" : "";
        CheckoutStatus.open = which == 1;
        ZenithState.selectedPerkKey = which == 2 ? "p" : "";
        EXPECT_FALSE(OnTextKey('a')) << "characters do nothing under an overlay " << which;
        EXPECT_TRUE(OnTextKey(27)) << which;
        EXPECT_TRUE(ItemOverlayId.empty() && !CheckoutStatus.open &&
                    ZenithState.selectedPerkKey.empty());
    }
}

TEST_F(TextInput, TabTogglesTheBuyButtonFocusOnTheZenithPage) {
    SetPage(PageId::Zenith);
    EXPECT_TRUE(OnTextKey(9));
    EXPECT_TRUE(ZenithState.buyFocused);
    EXPECT_TRUE(OnTextKey(9));
    EXPECT_FALSE(ZenithState.buyFocused);
    // The Zenith page has no search field, so letters go unused there.
    EXPECT_FALSE(OnTextKey('a'));
    CheckoutStatus.open = true;
    EXPECT_FALSE(OnTextKey(9)) << "not under the checkout status panel";
}

TEST_F(TextInput, PendingLinkTakesOnlySiteAddresses) {
    const std::string host = twbuild::kSiteHost;
    // A path alone is enough here: the https scheme and the host are put before it, and the result
    // becomes the pending link.
    EXPECT_EQ(BuildSiteLink(QStringLiteral("/wiki/")), Action::OpenLink);
    EXPECT_EQ(PendingLinkUrl(), QString::fromStdString("https://" + host + "/wiki/"));
    struct Case {
        std::string url;
        bool accepted;
    } cases[] = {
        {"https://" + host + "/zenith/buy?launcher=1", true},
        {"https://www." + host + "/videos/1", true},
        {"http://" + host + "/zenith/", false},
        {"https://evil.example/zenith/", false},
        {"https://" + host + ".evil.example/", false},
        {"https://" + host + "@evil.example/", false},
        {"not a url", false},
    };
    // Holds the link expected after each case. It moves on with the two accepted addresses, so the
    // five refused ones must all leave the /videos/1 link in place.
    QString last = PendingLinkUrl();
    for (const Case& c : cases) {
        // An accepted address gives back the action passed in, so the caller can run it directly;
        // a refused one gives None.
        const Action a = SetPendingLink(c.url, Action::CheckoutMembership);
        if (c.accepted) {
            EXPECT_EQ(a, Action::CheckoutMembership) << c.url;
            last = QString::fromStdString(c.url);
        } else {
            EXPECT_EQ(a, Action::None) << c.url;
        }
        EXPECT_EQ(PendingLinkUrl(), last) << "a refused address leaves the link: " << c.url;
    }
}

TEST_F(TextInput, DropdownTogglesAndListGeometry) {
    EXPECT_EQ(ToggleDropdown("a"), Action::Repaint);
    EXPECT_EQ(OpenDropdownKey, "a");
    ToggleDropdown("b");
    EXPECT_EQ(OpenDropdownKey, "b") << "opening one closes the other";
    // Toggling the key that is already open closes it.
    ToggleDropdown("b");
    EXPECT_TRUE(OpenDropdownKey.empty());

    // The key must be open before the field is drawn, because that draw is what leaves a list for
    // DrawOpenDropdown to paint.
    OpenDropdownKey = "slot";
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&image);
    std::vector<DropdownOption> options;
    for (int i = 0; i < 5; ++i) {
        options.push_back({QStringLiteral("Option %1").arg(i),
                           [i] { return i == 0 ? Action::None : Action::Play; }});
    }
    DrawDropdown(g, "slot", QRectF(100, 200, 150, 34), QStringLiteral("All"), std::move(options));
    // The field itself adds a single hit area to the page layer; the rows go to a layer of their
    // own once the list is drawn.
    ASSERT_EQ(HitLayerOf(Layer::Page).size(), 1u);
    EXPECT_TRUE(HasOpenDropdownList());
    DrawOpenDropdown(g);
    const HitLayer& rows = HitLayerOf(Layer::Dropdown);
    ASSERT_EQ(rows.size(), 6u);
    // The field ends at 200 + 34 = 234 and the list starts 4 below it, at 238. Rows are inset by
    // another 4, giving 242, and are 200 - 8 = 192 wide. The list is wider than its 150 pixel
    // field.
    EXPECT_EQ(rows[0].rect, QRectF(104, 242, 192, 26));
    EXPECT_EQ(rows[4].rect, QRectF(104, 242 + 4 * 26, 192, 26));
    // Five rows of 26 plus 4 above and below make 138. This area comes after the rows and does
    // nothing when clicked.
    EXPECT_EQ(rows[5].rect, QRectF(100, 238, 200, 138)) << "the whole list";
    EXPECT_FALSE(rows[5].clickable);
    EXPECT_EQ(rows[5].onClick(), Action::None);
}

}  // namespace
}  // namespace lodestar
