/*
 * Checks the toolkit's buttons, tabs, chips, pills, amounts, icons and banners through the widths
 * and heights they return and the operations they record. A shared fixture installs its own hooks,
 * so icon lookups, hit regions and overlay changes end in its fields, where the tests read them.
 * Expected widths are built from MeasureTextWidth plus fixed padding, which keeps them independent
 * of the exact font metrics. Icon tests also compare pixels and count render cache entries, and
 * they clear that shared cache before counting.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/window/toolkit/gui_environment.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"
#include "window/toolkit/toolkit_hooks.h"

namespace {

using namespace lodestar;
using twtest::Canvas;

// The hooks are global and their lambdas hold this fixture's address, so they are valid only
// between SetUp and TearDown.
class WidgetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        icon = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::yellow);
        // Knows one picture, "coin", and hands out a pointer to the fixture's own image. For other
        // names it returns null, which is how the tests get a missing icon.
        Hooks().getIconBitmap = [this](const std::string& ref) -> const QImage* {
            return HookIconName(ref) == "coin" ? &icon : nullptr;
        };
        // The name is what follows the first '#': "pack#coin" gives "coin". A reference without
        // '#' is its own name.
        Hooks().iconNameFromRef = [](const std::string& ref) {
            const auto hash = ref.find('#');
            return hash == std::string::npos ? ref : ref.substr(hash + 1);
        };
        Hooks().addPageHitRegion = [this](const QRectF& r, ClickHandler h) {
            regions.push_back(r);
            handlers.push_back(std::move(h));
        };
        Hooks().setItemOverlayId = [this](const std::string& id) { overlayId = id; };
    }
    // Replaces all hooks with empty ones, so that nothing can call into the destroyed fixture or
    // carry over into the next test.
    void TearDown() override { Hooks() = ToolkitHooks{}; }
    // A test may assign another picture here. The hook returns the address of this field, so it
    // then serves the new one.
    QImage icon;
    // Filled together with the handlers, one of each per call, so an index means the same region
    // in both lists.
    std::vector<QRectF> regions;
    std::vector<ClickHandler> handlers;
    std::string overlayId;
    Canvas canvas{800, 400};
};

// With no text the width is the margin plus 0.12 em, for instance 22 + 1.44 = 23.44 for the small
// size. Size class 7 and style 9 are unknown: the size then falls back to the medium values, and
// the style does not affect the width.
TEST_F(WidgetsTest, EmptyPillButtonsAreTheirMarginWide) {
    struct Case {
        int sizeClass;
        float margin;
        float em;
        float height;
    } cases[] = {{PillSmall, 22, 12, 24},
                 {PillMedium, 30, 13.5f, 30},
                 {PillLarge, 64, 24, 52},
                 {7, 30, 13.5f, 30}};
    for (const auto& c : cases) {
        for (int style : {int(PillBlue), int(PillGreen), int(PillRed), int(PillFlat), 9}) {
            // A recording for each pass, so that FindWidget can only find the button just drawn.
            ScopedPaintRecording rec;
            const float w = DrawPillButton(canvas.painter, 0, 0, "", style, c.sizeClass, true, 0);
            EXPECT_FLOAT_EQ(w, c.margin + 0.12f * c.em) << c.sizeClass << " " << style;
            const PaintRecord* widget = rec.recording().FindWidget("PillButton");
            ASSERT_NE(widget, nullptr);
            EXPECT_FLOAT_EQ(widget->rect.height(), c.height);
        }
    }
    // A last argument above 0 sets the width, while 0 lets the text decide.
    EXPECT_FLOAT_EQ(DrawPillButton(canvas.painter, 0, 0, "Go", PillBlue, PillSmall, true, 300),
                    300);
}

TEST_F(WidgetsTest, DisabledPillHasNoGlowAndGreyFaces) {
    ScopedPaintRecording rec;
    DrawPillButton(canvas.painter, 10, 10, "Repair", PillGreen, PillMedium, false, 0);
    EXPECT_TRUE(rec.recording().Find(PaintOp::Glow).empty());
    const auto gradients = rec.recording().Find(PaintOp::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].color, 0xFF788C96u);
    const auto texts = rec.recording().Find(PaintOp::Text);
    ASSERT_EQ(texts.size(), 2u);
    // Two texts are recorded, the shadow first and the face over it. Only the face turns grey when
    // the button is disabled.
    EXPECT_EQ(texts[0].color, 0xFF1F4A06u) << "the shadow keeps the style's colour";
    EXPECT_EQ(texts[1].color, 0xFFDCE2E8u);
    ScopedPaintRecording enabled;
    DrawPillButton(canvas.painter, 10, 10, "Repair", PillGreen, PillMedium, true, 0);
    // The enabled button has one glow, which shows that the empty result above comes from the
    // disabled state and not from the style.
    ASSERT_EQ(enabled.recording().Find(PaintOp::Glow).size(), 1u);
}

TEST_F(WidgetsTest, ToggleAndTabStripSizes) {
    // A toggle takes its width from the rectangle: neither a long label nor an empty one changes
    // it.
    EXPECT_FLOAT_EQ(
        DrawToggleButton(canvas.painter, QRectF(0, 0, 123, 30), "a very long label", true), 123);
    EXPECT_FLOAT_EQ(DrawToggleButton(canvas.painter, QRectF(0, 0, 77, 30), "", false), 77);
    EXPECT_FLOAT_EQ(DrawTabStrip(canvas.painter, 0, 0, 800, {}, nullptr), 52);
    EXPECT_TRUE(regions.empty());
    const std::vector<TabStripItem> tabs = {{"Overview", "Season 4"}, {"Rewards", "40 tiers"}};
    EXPECT_FLOAT_EQ(DrawTabStrip(canvas.painter, 0, 100, 800, tabs, nullptr), 52);
    EXPECT_TRUE(regions.empty()) << "no factory, no regions";
    // The factory is called with the tab's index and makes that tab's click handler. Regions are
    // registered only when there is a factory, while the strip's height stays at 52 either way.
    EXPECT_FLOAT_EQ(
        DrawTabStrip(canvas.painter, 0, 100, 800, tabs,
                     [](unsigned i) {
                         return ReturnCapturedAction(i == 0 ? Action::Repaint : Action::Play);
                     }),
        52);
    ASSERT_EQ(regions.size(), 2u);
    // A tab is as wide as the wider of its two lines, each measured in its own font, plus 22.
    const float w0 = std::max(MeasureTextWidth("Season 4", *TrebuchetFont(11.5f, true)),
                              MeasureTextWidth("Overview", *TrebuchetFont(13, true))) +
                     22;
    // The first tab starts 14 in and 8 down: 100 + 8 = 108. With a height of 36 that leaves 8
    // below it in the strip of 52. The next tab follows after a gap of 6.
    EXPECT_EQ(regions[0], QRectF(14, 108, w0, 36));
    EXPECT_FLOAT_EQ(regions[1].x(), 14 + w0 + 6);
    EXPECT_EQ(handlers[1](), Action::Play);
}

TEST_F(WidgetsTest, ChipsTilesAndPillsSizeThemselves) {
    const QFont& chipFont = *TrebuchetFont(12.5f, true);
    {
        ScopedPaintRecording rec;
        const float w = DrawChip(canvas.painter, 5, 5, "Rare", true, 0xFF86E83F, false);
        EXPECT_FLOAT_EQ(w, MeasureTextWidth("Rare", chipFont) + 22);
        // The glow's alpha is scaled in whole numbers: 127 * 2 / 10 = 25, with the fraction
        // dropped.
        EXPECT_EQ(rec.recording().Find(PaintOp::Glow)[0].color,
                  WithAlpha(0x7F86E83F, 0x7F * 2 / 10));
        EXPECT_EQ(rec.recording().Find(PaintOp::Fill)[0].color, 0x3D86E83Fu);
        EXPECT_EQ(rec.recording().Find(PaintOp::Stroke)[0].color, 0xFF86E83Fu);
        EXPECT_FLOAT_EQ(rec.recording().FindWidget("Chip")->rect.height(), 25);
    }
    {
        ScopedPaintRecording rec;
        // With both flags reversed the stroke and the text turn translucent, while the stroke
        // keeps the chip's own colour.
        DrawChip(canvas.painter, 5, 5, "Rare", false, 0xFF86E83F, true);
        EXPECT_EQ(rec.recording().Find(PaintOp::Stroke)[0].color, 0x4C86E83Fu);
        EXPECT_EQ(rec.recording().Find(PaintOp::Text)[0].color, 0x8CA9CDE6u);
    }
    // Even an empty list takes up one row of 56.
    EXPECT_FLOAT_EQ(DrawStatTiles(canvas.painter, 0, 0, {}, 100), 56);
    const std::vector<StatTile> one = {
        {"1,234,567,890", "Total worth of everything", Palette.Gold}};
    EXPECT_FLOAT_EQ(DrawStatTiles(canvas.painter, 0, 0, one, 10), 56) << "a first tile never wraps";
    const std::vector<StatTile> three = {
        {"1", "a", Palette.Gold}, {"2", "b", Palette.Gold}, {"3", "c", Palette.Gold}};
    // Rows are 64 apart, 56 for the tile and 8 between. Two tiles of 80 fill 160 with no room for
    // the gap, so three rows give 56 + 128 = 184. A limit of 170 takes two per row and gives 120.
    EXPECT_FLOAT_EQ(DrawStatTiles(canvas.painter, 0, 0, three, 160), 56 + 64 * 2)
        << "80-wide tiles, one per row under a 160 limit";
    EXPECT_FLOAT_EQ(DrawStatTiles(canvas.painter, 0, 0, three, 170), 56 + 64);
    EXPECT_FLOAT_EQ(DrawStatTiles(canvas.painter, 0, 0, three, 1000), 56);
    const QFont& pillFont = *TrebuchetFont(9.5f, true);
    EXPECT_FLOAT_EQ(DrawPill(canvas.painter, 0, 0, "", Palette.Green, Palette.Navy, 9.5f),
                    0.12f * 9.5f + 14);
    // The label is capitalised before it is measured; measuring the text as passed in would give a
    // wrong width.
    EXPECT_FLOAT_EQ(DrawPill(canvas.painter, 0, 0, "updated", Palette.Green, Palette.Navy, 9.5f),
                    MeasureTextWidth("UPDATED", pillFont) + 14);
    EXPECT_FLOAT_EQ(DrawTagPill(canvas.painter, 0, 0, "", 1, 2, 10), 0.12f * 10 + 16);
}

// Rarities of 0 and below draw no pill and take no width, down to the smallest value. From 4
// upwards they share one name and colour, and only these get a gradient.
TEST_F(WidgetsTest, RarityPillRules) {
    EXPECT_EQ(DrawRarityPill(canvas.painter, 0, 0, 0), 0);
    EXPECT_EQ(DrawRarityPill(canvas.painter, 0, 0, -3), 0);
    EXPECT_EQ(DrawRarityPill(canvas.painter, 0, 0, INT64_MIN), 0);
    const QFont& font = *TrebuchetFont(10.5f, true);
    struct Case {
        std::int64_t rarity;
        const char* name;
        Argb face;
    } cases[] = {{1, "COMMON", 0xFFE8F0F6},
                 {2, "UNCOMMON", 0xFF9DF06A},
                 {3, "RARE", 0xFF6FD3FF},
                 {4, "ZENITH RARE", 0xFFE6B3FF},
                 {7, "ZENITH RARE", 0xFFE6B3FF}};
    for (const auto& c : cases) {
        ScopedPaintRecording rec;
        const float w = DrawRarityPill(canvas.painter, 3, 4, c.rarity);
        EXPECT_FLOAT_EQ(w, MeasureTextWidth(c.name, font) + 14) << c.rarity;
        const PaintRecord* pill = rec.recording().FindWidget("RarityPill");
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->text, c.name);
        EXPECT_EQ(pill->color, c.face);
        EXPECT_EQ(pill->rect, QRectF(3, 4, w, 17.5));
        EXPECT_EQ(rec.recording().Find(PaintOp::Gradient).size(), c.rarity >= 4 ? 1u : 0u);
    }
}

TEST_F(WidgetsTest, AmountsFormatWithOneSign) {
    // The sign is handled apart from the digits: -7 cents has 0 whole dollars, which cannot carry
    // a minus. The smallest 64-bit value has no positive counterpart, so its magnitude needs an
    // unsigned type.
    struct Price {
        std::int64_t cents;
        const char* text;
    } prices[] = {{1999, "$19.99"},
                  {500, "$5.00"},
                  {7, "$0.07"},
                  {0, "$0.00"},
                  {-150, "-$1.50"},
                  {-7, "-$0.07"},
                  {INT64_MIN, "-$92233720368547758.08"}};
    for (const auto& p : prices) EXPECT_EQ(FormatDollarPrice(p.cents), p.text) << p.cents;
    // Separators count digits only, so -100 must not get a comma after its minus sign.
    struct Number {
        std::int64_t value;
        const char* text;
    } numbers[] = {{0, "0"},
                   {999, "999"},
                   {1000, "1,000"},
                   {1234567, "1,234,567"},
                   {-1234, "-1,234"},
                   {-100, "-100"},
                   {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& n : numbers) EXPECT_EQ(FormatThousandsText(n.value), n.text) << n.value;

    ScopedPaintRecording rec;
    DrawDollarPrice(canvas.painter, 1999, 30, 10, 10);
    ASSERT_NE(rec.recording().FindText("$19.99"), nullptr) << "prices are not upper-cased";
    const float w = DrawZorinsAmount(canvas.painter, 10, 100, 1234567, 20);
    // Skips the dollar price, which was drawn into the same recording first.
    EXPECT_EQ(rec.recording().Texts().mid(1), (QStringList{"1,234,567", " zorins"}));
    EXPECT_EQ(rec.recording().FindWidget("ZorinsAmount")->text, "1,234,567 zorins");
    // Number and word are measured separately, each with its own margin, the word in a regular
    // font at 0.92 of the size: 18.4 beside 20. The remaining 25 is fixed space.
    EXPECT_FLOAT_EQ(w, 20 + 5 + MeasureTextWidth("1,234,567", *TrebuchetFont(20, true)) +
                           MeasureTextWidth(" zorins", *TrebuchetFont(0.92f * 20, false)));
    ScopedPaintRecording negative;
    DrawZorinsAmount(canvas.painter, 10, 100, -50, 20);
    EXPECT_EQ(negative.recording().Texts().first(), "-50");
}

TEST_F(WidgetsTest, RewardChipsFlowAndCountTheRest) {
    const QFont& nameFont = *TrebuchetFont(12.5f, true);
    const float plain = DrawRewardChip(canvas.painter, 0, 0, "Cape", 1, "", false);
    EXPECT_FLOAT_EQ(plain, MeasureTextWidth("Cape", nameFont) + 18);
    // A known icon widens the chip by 20; an empty reference adds nothing.
    EXPECT_FLOAT_EQ(DrawRewardChip(canvas.painter, 0, 0, "Cape", 1, "pack#coin", false),
                    plain + 20);
    ScopedPaintRecording rec;
    const float counted = DrawRewardChip(canvas.painter, 0, 0, "Cape", 12, "", true);
    // The count is a text of its own in a smaller regular font, and its leading space is part of
    // the measured width.
    EXPECT_FLOAT_EQ(counted, plain + MeasureTextWidth(QString::fromUtf8(" \u00D712"),
                                                      *TrebuchetFont(11, false)));
    ASSERT_NE(rec.recording().FindText(QString::fromUtf8(" \u00D712")), nullptr);

    ScopedPaintRecording flow;
    // Without rewards the flow still takes one row of 24, and the remainder text alone starts 2 in
    // and 4 down from the origin.
    EXPECT_FLOAT_EQ(DrawRewardChipFlow(canvas.painter, 10, 20, 300, {}, 3, true), 24);
    const PaintRecord* more = flow.recording().FindText("and 3 more");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->rect.topLeft(), QPointF(12, 24));
    EXPECT_FLOAT_EQ(DrawRewardChipFlow(canvas.painter, 10, 20, 300, {}, 0, true), 24);
    const std::vector<RewardChipItem> rewards(4, RewardChipItem{"", 1, "Lantern of the deep"});
    const float chip = DrawRewardChip(canvas.painter, 0, 0, "Lantern of the deep", 1, "", false);
    // Four equal chips need three gaps of 5, so 4 * chip + 15 is the narrowest width that holds
    // them in one row.
    const float oneLine =
        DrawRewardChipFlow(canvas.painter, 0, 0, 4 * chip + 15, rewards, 0, false);
    EXPECT_FLOAT_EQ(oneLine, 24);
    // At the width of one chip each gets its own row. Rows are 29 apart, 24 plus the gap of 5, so
    // four rows are 24 + 87 = 111 high.
    EXPECT_FLOAT_EQ(DrawRewardChipFlow(canvas.painter, 0, 0, chip, rewards, 0, false), 24 + 3 * 29);
    EXPECT_FLOAT_EQ(DrawRewardChipFlow(canvas.painter, 0, 0, 4 * chip + 15, rewards, 5, false),
                    24 + 29)
        << "the tail wraps to its own line";
}

TEST_F(WidgetsTest, IconsDrawThroughTheRenderCacheByName) {
    // The cache outlives single tests, so it is emptied before its entries are counted.
    ClearRenderCache();
    Canvas c(40, 40);
    EXPECT_FALSE(DrawIconCached(c.painter, "pack#missing", QRectF(0, 0, 10, 10)));
    EXPECT_TRUE(DrawIconCached(c.painter, "a.png#coin", QRectF(0, 0, 10, 10)));
    EXPECT_TRUE(DrawIconCached(c.painter, "b.png%23#coin", QRectF(20, 20, 10, 10)));
    // Two references with the same icon name and size share one entry, since the key holds the
    // name and the size but not the rest of the reference. The missing icon leaves no entry.
    EXPECT_EQ(RenderCacheSize(), 1u);
    EXPECT_TRUE(RenderCacheHas("icon|coin|10x10"));
    EXPECT_EQ(c.Pixel(25, 25), qPremultiply(QColor(Qt::yellow).rgba()));
    Canvas untouched(40, 40);
    DrawIconCached(untouched.painter, "nothing", QRectF(0, 0, 40, 40));
    EXPECT_EQ(qAlpha(untouched.Pixel(20, 20)), 0);

    ScopedPaintRecording rec;
    // When the picture is missing the portrait shows the given letter, and with an empty letter it
    // draws no display text at all.
    DrawPortrait(canvas.painter, QRectF(0, 0, 100, 120), 8, "missing", 64, "?");
    ASSERT_NE(rec.recording().FindText("?"), nullptr);
    ScopedPaintRecording blank;
    DrawPortrait(canvas.painter, QRectF(0, 0, 100, 120), 8, "missing", 64, "");
    EXPECT_TRUE(blank.recording().Find(PaintOp::DisplayText).empty());
}

TEST_F(WidgetsTest, IconPartsAndIconsAtTheirOwnSizeMatchTheWholeRender) {
    // The picture: a gradient, so that any shift or resampling shows.
    icon = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
    // The factors keep the channels within a byte: 39 * 6 = 234 and 29 * 8 = 232.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) icon.setPixel(x, y, qRgba(x * 6, y * 8, 90, 255));
    }
    // No render is kept when the target has the picture's own size in device pixels, 40 by 30 at
    // scale 1, or when no part of it is shown. A fractional position alone does not call for one.
    struct Case {
        QRectF rect, shown;
        double scale;
        std::size_t renders;  // render cache entries the draw leaves
    } const cases[] = {
        {QRectF(10, 12, 40, 30), QRectF(0, 0, 200, 200), 1, 0},  // own size: no copy
        {QRectF(10, 12.4, 40, 30), QRectF(0, 0, 200, 200), 1, 0},
        {QRectF(10, 12, 40, 30), QRectF(0, 0, 200, 200), 2, 1},   // scaled
        {QRectF(0, 30, 128, 88.6), QRectF(0, 0, 128, 82), 1, 1},  // runs past the bottom
        {QRectF(0, 30, 128, 88.6), QRectF(0, 0, 128, 82), 2, 1},
        {QRectF(-20, 30, 128, 88.6), QRectF(0, 40, 100, 30), 1.5, 1},
        {QRectF(3, 10.3, 150, 300), QRectF(0, 0, 200, 200), 2, 1},  // tall: rendered in bands
        {QRectF(10, 12, 40, 30), QRectF(100, 100, 10, 10), 1, 0},   // nothing of it shown
    };
    for (const Case& c : cases) {
        ClearRenderCache();
        Canvas part(200, 200, c.scale), whole(200, 200, c.scale);
        // Both canvases get the same clip, because the reference draws the whole picture and only
        // the shown part can be compared.
        part.painter.setClipRect(c.shown);
        whole.painter.setClipRect(c.shown);
        EXPECT_TRUE(DrawIconCachedPart(part.painter, "coin", c.rect, c.shown));
        // Has to be counted before the reference is made, which adds an entry of its own to the
        // same cache.
        EXPECT_EQ(RenderCacheSize(), c.renders) << c.rect.y() << " scale " << c.scale;
        // The reference: the whole picture rendered at the rect's device size, then blitted.
        const QImage* render =
            GetCachedRender(whole.painter, "reference", c.rect, DrawImageIntoRect(&icon));
        DrawImagePixelAligned(whole.painter, render, c.rect.topLeft());
        part.painter.end();
        whole.painter.end();
        EXPECT_EQ(part.image, whole.image) << c.rect.y() << " scale " << c.scale;

        // Made ahead (in bands side by side), the render is the one the draw would make.
        ClearRenderCache();
        Canvas ahead(200, 200, c.scale);
        ahead.painter.setClipRect(c.shown);
        // Preparing must leave as many entries as drawing does. The draw after it must find them
        // under the same keys, so the count does not rise.
        PrepareIconPart(ahead.painter, "coin", icon, c.rect, c.shown);
        EXPECT_EQ(RenderCacheSize(), c.renders);
        EXPECT_TRUE(DrawIconCachedPart(ahead.painter, "coin", c.rect, c.shown));
        EXPECT_EQ(RenderCacheSize(), c.renders) << "found by the draw";
        ahead.painter.end();
        EXPECT_EQ(ahead.image, part.image) << c.rect.y() << " scale " << c.scale;
    }
    Canvas c(10, 10);
    EXPECT_FALSE(DrawIconCachedPart(c.painter, "missing", QRectF(0, 0, 5, 5), QRectF(0, 0, 9, 9)));
}

TEST_F(WidgetsTest, PanelsAndBanners) {
    ScopedPaintRecording rec;
    DrawCardHeadline(canvas.painter, QRectF(100, 50, 300, 200), "Perks", "", Palette.TextMuted);
    EXPECT_EQ(rec.recording().Texts(), QStringList{"PERKS"});
    // The title starts 18 in and 14 down from the card's corner: 100 + 18 and 50 + 14.
    EXPECT_EQ(rec.recording().Find(PaintOp::Text)[0].rect.topLeft(), QPointF(118, 64));
    DrawCardHeadline(canvas.painter, QRectF(100, 50, 300, 200), "Perks", "3 of 9",
                     Palette.TextMuted);
    // The side note's box ends 18 before the card's right edge: 100 + 282 = 382, against 400.
    EXPECT_EQ(rec.recording().FindText("3 of 9")->rect, QRectF(100, 62, 282, 18));
    // The banner's height comes from its own argument, not from the rectangle, whose height is 0.
    // The inner area is inset by 2 at the left, top and right but reaches the bottom: 22 + 278 =
    // 20 + 280.
    const QRectF inner = DrawHeroBanner(canvas.painter, QRectF(10, 20, 600, 0), 280, nullptr, 0.5f);
    EXPECT_EQ(inner, QRectF(12, 22, 596, 278));
    EXPECT_TRUE(rec.recording().Find(PaintOp::Image, "HeroPicture").empty());
    QImage tall(100, 400, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::red);
    DrawHeroBanner(canvas.painter, QRectF(10, 20, 600, 0), 280, &tall, 0.5f);
    // The recording still covers the first banner, so a count of one also confirms that the null
    // picture drew nothing.
    EXPECT_EQ(rec.recording().Find(PaintOp::Image, "HeroPicture").size(), 1u);
}

TEST_F(WidgetsTest, ClickBodies) {
    EXPECT_EQ(ReturnCapturedAction(Action::SignIn)(), Action::SignIn);
    auto open = OpenItemOverlay("eco:lantern");
    EXPECT_EQ(open(), Action::Repaint);
    EXPECT_EQ(overlayId, "eco:lantern");
    // A handler can be clicked more than once, so it must keep its item id and not give it away on
    // the first call.
    EXPECT_EQ(open(), Action::Repaint);
    EXPECT_EQ(overlayId, "eco:lantern");
    EXPECT_EQ(CloseItemOverlay()(), Action::Repaint);
    EXPECT_EQ(overlayId, "");
}

TEST_F(WidgetsTest, RoundArrowChevronPointsWhereAsked) {
    for (bool right : {true, false}) {
        Canvas c(40, 40);
        DrawRoundArrowButton(c.painter, QRectF(0, 0, 40, 40), right);
        // The tip lies 6 from the centre on the pointing side; the open ends 3 on the other.
        const int tip = right ? 26 : 14, open = right ? 17 : 23;
        // Samples one pixel inside the tip, x = 25 for right and 15 for left, at the centre
        // height. A chevron pointing the other way would have its tip on the opposite side.
        EXPECT_EQ(qRed(c.Pixel(tip - (right ? 1 : -1), 20)), 255) << right;
        EXPECT_EQ(qGreen(c.Pixel(open, 12)), 0xD5) << right;
    }
}

}  // namespace
