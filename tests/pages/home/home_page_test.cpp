// The Home page as a whole: its regions in order, the site links through the shell opener, the
// region card with and without totals, missing pictures, the banner and the height rule.
#include "pages/home/home_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pages/home/leader_carousel.h"
#include "platform/shell_open.h"
#include "tests/pages/home/home_test_support.h"
#include "window/action_dispatcher.h"
#include "window/content/icon_images.h"
#include "window/dropdown.h"
#include "window/frame_drawing.h"
#include "window/page_frame.h"
#include "window/toolkit/home_art.h"
#include "window/toolkit/icon_drawing.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"

namespace {

using namespace lodestar;
using twtest::HomePageTest;
using twtest::HomeView;

// Paints the Home page in chosen states and checks what the paint leaves behind: hit regions,
// hover widgets, render cache keys, recorded operations, the page height and, in the last test,
// pixels. A test usually publishes a changed document or sets carousel state, paints a HomeView
// and then reads these shared results. The caches outlive a paint, so tests that look at drawing
// inside cached pictures, or at which keys exist, clear them first. The region card's rectangle
// serves several tests, because it stays put when the panels to its right move.
const QRectF kRegionCard(12, 686, 313, 120);

// The frame decodes the page's pictures side by side before a Home paint, from the list the
// page gives it: a cold paint in any state must find every picture it draws already decoded
// (one left off the list would be decoded on the paint thread again).
TEST_F(HomePageTest, AColdPaintFindsEveryPictureDecodedAhead) {
    ASSERT_TRUE(PagePainters().homeIcons);
    for (int state : {0, 1, 2, 3}) {
        SCOPED_TRACE(state);
        // All three caches have to be emptied for each state. A picture still held from the state
        // before would need no decoding and hide that it is missing from the list.
        ClearIconBitmaps();
        ClearRenderCache();
        ClearScaledImages();
        std::vector<std::string> icons = PagePainters().homeIcons();
        // The background is decoded ahead too, so it joins the page's own list here.
        icons.emplace_back(kHomeBackgroundIcon);
        const std::size_t before = IconDecodeCount();
        DecodeIconsAhead(icons);
        const std::size_t ahead = IconDecodeCount();
        // Guards the equality below: with an empty list or a counter that stands still, that check
        // would say nothing about decoding ahead.
        EXPECT_GE(ahead - before, 10u);
        twtest::PaintHome(HomeView(state));
        // The counter must not move during the paint. A single picture left off the list raises it
        // by one.
        EXPECT_EQ(IconDecodeCount(), ahead);
    }
}

TEST_F(HomePageTest, RegionsComeInTheirOrderAndRunTheirActions) {
    twtest::PaintHome(HomeView(1));
    const HitLayer& page = HitLayerOf(Layer::Page);
    struct Expected {
        QRectF rect;
        Action action;
        const char* link;  // the pending link an OpenLink leaves, after the site origin
    };
    // The order matters as well as the places, since regions are compared index by index. The
    // banner is 927 wide at a ratio of 117 to 310, which makes it 349.868 high and ends it at
    // 423.868.
    const std::vector<Expected> expected = {
        {QRectF(90, 94, 228, 46), Action::Play, ""},
        {QRectF(36, 182, 266, 28), Action::OpenLink, "/game/login"},
        {QRectF(36, 226, 266, 28), Action::OpenLink, "/play-tamblewick/"},
        {QRectF(36, 270, 266, 28), Action::OpenLink, "/wiki/"},
        {QRectF(36, 314, 266, 28), Action::OpenLink, "/download-tamblewick/"},
        {QRectF(36, 358, 266, 28), Action::OpenLink, "/tamblewick-help/"},
        {QRectF(28, 504, 200, 42.5), Action::OpenLink, "/play-tamblewick/"},
        {QRectF(28, 556, 200, 42.5), Action::OpenLink, "/how-to-play-tamblewick/"},
        {QRectF(28, 608, 200, 42.5), Action::OpenLink, "/tamblewick-help/"},
        {QRectF(341, 74, 927, 927.0 * 117 / 310), Action::Play, ""},
    };
    // There must be more regions than the table lists, which keeps page[i] in range and leaves
    // room for the card checked as the last one.
    ASSERT_GT(page.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(page[i].rect.x(), expected[i].rect.x(), 0.01) << i;
        EXPECT_NEAR(page[i].rect.y(), expected[i].rect.y(), 0.01) << i;
        EXPECT_NEAR(page[i].rect.width(), expected[i].rect.width(), 0.01) << i;
        EXPECT_NEAR(page[i].rect.height(), expected[i].rect.height(), 0.01) << i;
        // Running the handler only returns the action and leaves the address pending. Opening the
        // browser is left to the dispatcher, so nothing leaves the test here.
        EXPECT_EQ(page[i].onClick(), expected[i].action) << i;
        if (*expected[i].link) {
            EXPECT_EQ(PendingLinkUrl(), SiteOrigin() + QString::fromLatin1(expected[i].link));
        }
    }
    // The region card is the last region of the page.
    EXPECT_EQ(page.back().rect, kRegionCard);

    std::vector<std::string> keys;
    for (const HotWidget& w : HotWidgets()) keys.push_back(w.key);
    // The first ten hover widgets match the ten regions above, one for one and in the same order.
    const std::vector<std::string> firstKeys(keys.begin(), keys.begin() + 10);
    EXPECT_EQ(firstKeys,
              (std::vector<std::string>{"side-play", "nav-myacct", "nav-details", "nav-wiki",
                                        "nav-community", "nav-support",
                                        "site_btn_b3_whatis_sprites", "site_btn_b3_guide_sprites",
                                        "site_btn_b3_gamehelp_sprites", "banner"}));
    // The page's last two: the region card, then the carousel, which never takes hover (the
    // top bar registers its own after the page).
    const auto ward = std::find(keys.begin(), keys.end(), "ward");
    ASSERT_NE(ward, keys.end());
    const std::size_t i = std::size_t(ward - keys.begin());
    // The widget after the card is read next, so it has to exist.
    ASSERT_LT(i + 1, keys.size());
    // The carousel registers with an empty key, so it is recognised by its place after the card
    // and by its rectangle.
    EXPECT_EQ(keys[i + 1], "");
    EXPECT_EQ(HotWidgets()[i + 1].paintRect, QRectF(26, 754, 285, 42));
    // The card's rectangle grown by 14 on each side: 12 - 14 = -2, 686 - 14 = 672, 313 + 28 = 341
    // and 120 + 28 = 148.
    EXPECT_EQ(HotWidgets()[i].paintRect, QRectF(-2, 672, 341, 148));
}

TEST_F(HomePageTest, SiteLinksOpenTheSiteInTheBrowser) {
    std::vector<std::string> opened;
    // Stands in for the system's opener: it notes the address and reports success without starting
    // a browser.
    twplatform::SetShellOpenHandler([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    twtest::PaintHome(HomeView(1));
    // With x at 100, the three heights fall into the rows at 182 and 270 and the guide box at 504,
    // which ends at 546.5.
    for (const float y : {190.0f, 278.0f, 520.0f}) HandleAction(twtest::ClickPage(100, y));
    // The handler refers to a local vector, so it is taken away again before the test can end.
    twplatform::SetShellOpenHandler({});
    const std::string origin = SiteOrigin().toStdString();
    EXPECT_EQ(opened, (std::vector<std::string>{origin + "/game/login", origin + "/wiki/",
                                                origin + "/play-tamblewick/"}));
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    EXPECT_EQ(origin.rfind("https://", 0), 0u);
}

struct RegionCase {
    const char* name;
    const char* totals;  // the "totals" member, or nullptr for none
    bool cards;          // the document names a leader
    QStringList texts;   // drawn on the card
};

class RegionCard : public HomePageTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(RegionCard, WithAndWithoutTotals) {
    const RegionCase& c = GetParam();
    std::string doc = R"({"generated": 0, "players": [{"id": 1, "name": "Ivo", "level": 5}],)";
    // The level board names player 1, the only player in the document. Without a board the card
    // has no leader to show.
    doc += c.cards ? R"("boards": {"level": [1]})" : R"("boards": {})";
    // A nullptr leaves the member out altogether, while the text "null" writes a JSON null. Both
    // must end without a card.
    if (c.totals) doc += std::string(R"(, "totals": )") + c.totals;
    twtest::PublishDocument(ContentDoc::Players, doc + "}");
    // A card kept from an earlier paint would only be copied to the page, and its texts would not
    // be recorded.
    ClearRenderCache();
    ScopedPaintRecording rec;
    twtest::PaintHome(HomeView(1));
    // The card and the leader card are drawn into cached pictures of their own, at their origin.
    const QStringList texts = twtest::TextsIn(rec.recording(), QRectF(0, 0, 341, 148));
    for (const QString& t : c.texts) EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    // A case that lists no texts expects no card at all.
    const bool card = !c.texts.isEmpty();
    EXPECT_EQ(texts.contains(QStringLiteral("WARD SEVEN TODAY")), card);
    // The card can be drawn without being clickable: totals alone are enough for the picture, but
    // the region, the hover widget and the leader part need a leader too.
    EXPECT_EQ(twtest::RegionAt(kRegionCard) != nullptr, card && c.cards);
    EXPECT_EQ(twtest::WidgetOf("ward") != nullptr, card && c.cards);
    EXPECT_EQ(texts.contains(QStringLiteral("HIGHEST LEVEL")), card && c.cards);
    bool keyed = false;
    for (const std::string& key : RenderCacheKeys()) keyed |= key.rfind("ward|", 0) == 0;
    // Without a card no picture may be cached for it either.
    EXPECT_EQ(keyed, card);
    EXPECT_EQ(PageContentHeight(PageId::Home), 820);  // max(592 + 214, 672) + 14 either way
}

// 1.4 guilds count as one and take the singular, a missing or non-numeric total shows as 0 with
// the plural, and null or absent totals remove the card.
INSTANTIATE_TEST_SUITE_P(
    Totals, RegionCard,
    ::testing::Values(
        RegionCase{"Plural",
                   R"({"players": 1234, "guilds": 0})",
                   true,
                   {"1,234", "players", "0", "guilds"}},
        RegionCase{"Singular", R"({"players": 1, "guilds": 1.4})", true, {"1", "player", "guild"}},
        RegionCase{"NotNumbers", R"({"players": "many"})", true, {"0", "players", "guilds"}},
        RegionCase{"EmptyTotals", "{}", true, {"0", "players"}},
        RegionCase{"NoLeaders", R"({"players": 3})", false, {"3", "players"}},
        RegionCase{"NullTotals", "null", true, {}}, RegionCase{"NoTotals", nullptr, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomePageTest, RegionCardIsCachedByItsDataAndUpdatedLine) {
    twtest::PaintHome(HomeView(1));
    // The key joins the hash of the players' data with a hash of the "updated" line, so a change
    // in either one makes a new picture. The line is hashed over its UTF-16 bytes, hence the size
    // times 2. The picture includes the 14-unit margin, which gives 341x148.
    const std::string key = "ward|" + PlayersHashText() + "|" +
                            std::to_string(Fnv1a64(std::string_view(
                                reinterpret_cast<const char*>(RegionUpdatedLine().utf16()),
                                std::size_t(RegionUpdatedLine().size()) * 2))) +
                            "|120|341x148";
    EXPECT_TRUE(RenderCacheHas(key)) << key;
}

struct MissingCase {
    const char* name;
    std::vector<std::string> images;
    QRectF region;       // its region...
    bool regionStays;    // ...is still registered
    std::string widget;  // its hover widget
    bool widgetStays;
};

class MissingImages : public HomePageTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingImages, LeaveOutOnlyWhatDependsOnThem) {
    const MissingCase& c = GetParam();
    // The rest of the pack stays as it was, so a difference in the page comes from the named
    // pictures alone.
    const std::string pack = twtest::PackWithout(c.images);
    twtest::PublishDocument(ContentDoc::IconPack, pack);
    twtest::PaintHome(HomeView(1));
    EXPECT_EQ(twtest::RegionAt(c.region) != nullptr, c.regionStays);
    EXPECT_EQ(twtest::WidgetOf(c.widget) != nullptr, c.widgetStays);
    // Everything else of the page is still there.
    EXPECT_NE(twtest::RegionAt(QRectF(341, 74, 927, 927.0 * 117 / 310)), nullptr);
    EXPECT_NE(twtest::WidgetOf("logs"), nullptr);
    EXPECT_EQ(PageContentHeight(PageId::Home), 820);
}

// Only the play sprite and the guide box take their region and hover widget with them. Without its
// icon, its own sprite or the strip behind it, a row or button still works.
INSTANTIATE_TEST_SUITE_P(Pack, MissingImages,
                         ::testing::Values(MissingCase{"PlaySprite",
                                                       {"site_btn_home_playnow_sprite"},
                                                       QRectF(90, 94, 228, 46),
                                                       false,
                                                       "side-play",
                                                       false},
                                           MissingCase{"LinkIcon",
                                                       {"site_btn_home_wiki_off"},
                                                       QRectF(36, 270, 266, 28),
                                                       true,
                                                       "nav-wiki",
                                                       true},
                                           MissingCase{"GuideBox",
                                                       {"site_bg_home_newtoff2"},
                                                       QRectF(28, 504, 200, 42.5),
                                                       false,
                                                       "site_btn_b3_whatis_sprites",
                                                       false},
                                           MissingCase{"GuideSprite",
                                                       {"site_btn_b3_guide_sprites"},
                                                       QRectF(28, 556, 200, 42.5),
                                                       true,
                                                       "site_btn_b3_guide_sprites",
                                                       true},
                                           MissingCase{"SidebarStrip",
                                                       {"site_bg_nav_nonmember"},
                                                       QRectF(36, 182, 266, 28),
                                                       true,
                                                       "nav-myacct",
                                                       true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomePageTest, WithoutTheSidebarStripNothingOfItIsDrawn) {
    twtest::PublishDocument(ContentDoc::IconPack, twtest::PackWithout({"site_bg_nav_nonmember"}));
    // A strip cached by an earlier paint would otherwise still be among the keys.
    ClearRenderCache();
    twtest::PaintHome(HomeView(1));
    for (const std::string& key : RenderCacheKeys()) EXPECT_NE(key.rfind("sidebar-top", 0), 0u);
}

TEST_F(HomePageTest, HoverArtFallsBackToTheBrightenedIcon) {
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&image);
    const QRectF row(36, 270, 266, 28);
    // The count is shared by the whole program, so it is set to zero before the exact values below
    // are compared.
    ClearBrightenedImages();
    // "My account" has hover art of its own: drawn as it is.
    ScopedPaintRecording rec;
    DrawHoverPlusOverlay(g, row, "nav_myacct_on", "site_btn_home_myacct_off", 1);
    EXPECT_EQ(BrightenedImageCount(), 0u);
    ASSERT_EQ(rec.recording().Find(PaintOp::Image, QStringLiteral("Alpha")).size(), 1u);
    // The wiki has none: its icon is drawn brightened, the "+" in white either way.
    DrawHoverPlusOverlay(g, row, "nav_wiki_on", "site_btn_home_wiki_off", 1);
    EXPECT_EQ(BrightenedImageCount(), 1u);
    // Two in all, since the recording still holds the image of the first call. The brightened icon
    // adds one more.
    EXPECT_EQ(rec.recording().Find(PaintOp::Image, QStringLiteral("Alpha")).size(), 2u);
    const PaintRecord* plus = rec.recording().FindText(QStringLiteral("+"));
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->color, 0xFFFFFFFFu);
    // No hover, no drawing.
    ScopedPaintRecording still;
    // 0.003 is below one step of an 8-bit alpha, 1 / 255 or about 0.0039, so there is nothing
    // visible to draw. The inner recording starts empty and is not mixed with the records above.
    DrawHoverPlusOverlay(g, row, "nav_myacct_on", "site_btn_home_myacct_off", 0.003f);
    EXPECT_TRUE(still.recording().records().empty());
}

TEST_F(HomePageTest, BannerSlideshowCrossFadesTwoCachedSlides) {
    ASSERT_EQ(HomeBannerSlides(),
              (std::vector<std::string>{"site_a1_nanos", "site_a1_slide2", "site_a1_slide3"}));
    AnimationTime = 10;
    HomeCarousel.previousBannerIndex = 0;
    HomeCarousel.bannerIndex = 1;
    // With the time at 10, a quarter of a second has passed since the switch, so both slides are
    // needed for this frame.
    HomeCarousel.bannerSwitchTime = 9.75f;  // half of the 0.5 s fade
    ScopedPaintRecording rec;
    twtest::PaintHome(HomeView(1));
    EXPECT_EQ(BannerLiveValue(), 60);
    // The cached slide has whole pixels: the banner's height of 349.868 becomes 350.
    EXPECT_TRUE(RenderCacheHas("banner|site_a1_nanos|927x350"));
    EXPECT_TRUE(RenderCacheHas("banner|site_a1_slide2|927x350"));

    // Now the switch is five seconds old and the fade long over, so the live value leaves its
    // mid-fade 60.
    HomeCarousel.bannerSwitchTime = 5;
    EXPECT_EQ(BannerLiveValue(), 1001);

    // One slide only: the still first slide and its outline; the widget draws only the tint.
    twtest::PublishDocument(ContentDoc::IconPack,
                            twtest::PackWithout({"site_a1_slide2", "site_a1_slide3"}));
    EXPECT_EQ(HomeBannerSlides(), std::vector<std::string>{"site_a1_nanos"});
    // The slides cached above must go first, or the check for "banner|" keys would find them. The
    // first paint then fills the other caches and only the second is recorded.
    ClearRenderCache();
    twtest::PaintHome(HomeView(1));
    ScopedPaintRecording still;
    twtest::PaintHome(HomeView(1));
    for (const std::string& key : RenderCacheKeys()) EXPECT_NE(key.rfind("banner|", 0), 0u);
    bool first = false;
    for (const PaintRecord& r : still.recording().Find(PaintOp::Widget, QStringLiteral("Icon"))) {
        // The picture is matched by name and by x 341, the banner's left edge, so the same icon
        // drawn elsewhere would not count.
        first |= r.text == QStringLiteral("site_a1_nanos") && r.rect.x() == 341;
    }
    EXPECT_TRUE(first);
}

TEST_F(HomePageTest, PlayPanelRectAndHeightFollowTheLog) {
    LauncherViewState view = HomeView(1);
    view.log << QStringLiteral("10:00:00  one") << QStringLiteral("10:00:01  two");
    twtest::PaintHome(view);
    // While the log is folded its two lines add nothing to the page.
    EXPECT_EQ(PageContentHeight(PageId::Home), 820);
    HomeCarousel.logsExpanded = true;
    ScopedPaintRecording rec;
    twtest::PaintHome(view);
    // Only the unfolded log makes the page grow past the window's 820.
    EXPECT_FLOAT_EQ(PageContentHeight(PageId::Home), 820 + 12 + 42);
    // The panels move down with the play panel; the left column stays.
    ASSERT_NE(rec.recording().FindText(QStringLiteral("YOUR GAME")), nullptr);
    // 439.868 is 16 below the banner's bottom edge at 74 + 349.868 = 423.868. The fractions come
    // from the banner's ratio, hence the comparison with a tolerance.
    EXPECT_NEAR(rec.recording().FindText(QStringLiteral("YOUR GAME"))->rect.y(),
                439.868 + 268 + 14 + 14, 0.01);
    EXPECT_NE(twtest::RegionAt(kRegionCard), nullptr);
    EXPECT_EQ(PlayPanelRect, QRectF(357, 455.868f, 907, 70));
}

}  // namespace

namespace {

// Paints one view into a picture of its own, either plainly or while recording. The two ways take
// different drawing paths, and everything else is kept equal so that the results can be compared
// pixel by pixel.
QImage PaintImage(const lodestar::LauncherViewState& view, bool recorded) {
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, places the page leaves unpainted
    // could differ by chance.
    image.fill(Qt::black);
    QPainter g(&image);
    lodestar::SetQualityModes(g);
    if (recorded) {
        lodestar::ScopedPaintRecording rec;
        lodestar::PaintPageSettled(g, view);
    } else {
        lodestar::PaintPageSettled(g, view);
    }
    return image;
}

// Mean difference per channel of two pictures within rect.
double MeanDifference(const QImage& a, const QImage& b, const QRect& rect) {
    double sum = 0;
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, so the loops include
    // them. The rectangle must lie within both pictures.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            // Three channels are counted for each pixel, so the result is on the 0 to 255 scale of
            // a single channel. An empty rectangle gives 0 instead of a division by zero.
            n += 3;
        }
    }
    return n ? sum / n : 0;
}

// The share of pixels within rect where a channel differs by more than 60.
double StrongDifferences(const QImage& a, const QImage& b, const QRect& rect) {
    int strong = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // One channel is enough, and a difference of exactly 60 does not count yet. This lets
            // soft differences at the edges of shapes and letters pass.
            if (std::abs(qRed(p) - qRed(q)) > 60 || std::abs(qGreen(p) - qGreen(q)) > 60 ||
                std::abs(qBlue(p) - qBlue(q)) > 60) {
                ++strong;
            }
        }
    }
    // Divides by the area without a check, so the rectangle must not be empty.
    return double(strong) / (double(rect.width()) * rect.height());
}

TEST_F(HomePageTest, CachedPartsLookLikeTheirDirectDrawing) {
    // A recorded paint draws the panels, pills, steps, strip and sidebar strip directly; a plain
    // paint blits their cached pictures. Both must put the same things in the same places.
    for (const int state : {1, 2}) {
        LauncherViewState view = HomeView(state);
        view.progress = 40;
        // Emptied for each state, so the plain paint builds its pictures from this view and not
        // from the one before.
        ClearRenderCache();
        const QImage cached = PaintImage(view, false);
        const QImage direct = PaintImage(view, true);
        EXPECT_LT(MeanDifference(cached, direct, QRect(330, 430, 945, 380)), 1.0) << state;
        EXPECT_LT(MeanDifference(cached, direct, QRect(0, 60, 330, 620)), 0.5) << state;
        // The rectangle holds 1280 x 760 = 972,800 pixels, so the limit allows fewer than 973
        // strongly different ones.
        EXPECT_LT(StrongDifferences(cached, direct, QRect(0, 60, 1280, 760)), 0.001) << state;
    }
    // Shows that the plain paint really went through the cache. If it had drawn directly, the
    // comparisons above would pass without testing anything.
    bool steps = false;
    for (const std::string& key : RenderCacheKeys()) steps |= key.rfind("home-steps|", 0) == 0;
    EXPECT_TRUE(steps);
}

}  // namespace
