// The settings panel as a matrix of setup state, installed flag and running job; the add-on
// rows' borders, markers, boxes and lines; the shortened install folder.
#include <gtest/gtest.h>

#include "pages/home/addons_panel.h"
#include "pages/home/home_drawing.h"
#include "pages/home/settings_panel.h"
#include "tests/pages/home/home_test_support.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace {

using namespace lodestar;
using twtest::HomePageTest;
using twtest::HomeView;

// Page coordinates of the settings panel: it spans x 341 to 897 and y 667.868 to 806. Positions in
// these tests are compared with a tolerance of 0.01 because the y values are fractional.
const QRectF kSettings(341, 667.868, 556, 138.132);
// The add-on panel shares the settings panel's top and height and starts 14 to the right of its
// edge, 911 against 897.
const QRectF kAddons(911, 667.868, 357, 138.132);
// The settings panel's right text edge: 341 + 556 - 18 = 879. The folder row and the renderer chip
// must both end here.
constexpr float kE = 341 + 556 - 18;

// What a pill says, where it was painted and what it does, so that one pass over the recording can
// check wording and behaviour together.
struct PillOnPage {
    QString label;
    QRectF rect;
    Action action;
};

// The pill buttons drawn inside rect with the action of a click on each.
std::vector<PillOnPage> PillsIn(const PaintRecording& rec, const QRectF& rect) {
    std::vector<PillOnPage> pills;
    for (const PaintRecord& r : rec.Find(PaintOp::Widget, QStringLiteral("PillButton"))) {
        // The pill must lie wholly inside the rectangle, which leaves out the buttons of other
        // panels.
        if (!rect.contains(r.rect)) continue;
        const QPointF c = r.rect.center();
        pills.push_back({r.text, r.rect, twtest::ClickPage(float(c.x()), float(c.y()))});
    }
    return pills;
}

// One row of the settings matrix. pills and actions run in parallel: the click on pills[i] must
// return actions[i].
struct SettingsCase {
    const char* name;
    // The setup state handed to HomeView. State 2 is the running job, and both of its rows expect
    // no pills whatever the installed flag says.
    int state;
    bool installed;
    QStringList pills;            // labels, left to right
    std::vector<Action> actions;  // what each pill's click returns
    const char* secondRow;        // "shortcut", "repair", "busy" or ""
};

// HomePageTest is a plain fixture that the TEST_F cases share, so the parameter interface is added
// as a second base to supply GetParam.
class SettingsMatrix : public HomePageTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsMatrix, ButtonsRowsAndChip) {
    const SettingsCase& c = GetParam();
    LauncherViewState view = HomeView(c.state);
    // Set after HomeView so that the flag varies independently of the state. NeedsRepair, for
    // example, pairs state 3 with no installed game.
    view.installed = c.installed;
    // The recording has to be open before the page is painted, since the checks read the paint
    // records it collects.
    ScopedPaintRecording rec;
    twtest::PaintHome(view);
    const PaintRecording& r = rec.recording();
    const std::vector<PillOnPage> pills = PillsIn(r, kSettings);
    QStringList labels;
    std::vector<Action> actions;
    for (const PillOnPage& p : pills) {
        labels << p.label;
        actions.push_back(p.action);
    }
    EXPECT_EQ(labels, c.pills);
    EXPECT_EQ(actions, c.actions);

    // The folder buttons end at the panel's right text edge; without them the box reaches it.
    const QString row(QString::fromLatin1(c.secondRow));
    const bool busy = row == "busy";
    // The install folder's box is recognised by its fill colour alone. If several fills had that
    // colour, the last one would be taken.
    const PaintRecord* box = nullptr;
    for (const PaintRecord& f : r.Find(PaintOp::Fill, QStringLiteral("RoundRect"))) {
        if (f.color == 0xD8010A18) box = &f;
    }
    // A fatal check, because the box is dereferenced on the next line.
    ASSERT_NE(box, nullptr);
    // Start from the box's own right edge and let the pills on its row extend it. With a job
    // running there are no pills, so the box itself must reach 879; otherwise the rightmost folder
    // button must.
    float buttonsRight = float(box->rect.right());
    for (const PillOnPage& p : pills) {
        // The folder row starts 45 below the panel's top, at y 712.868. Pills on another row are
        // skipped so that they cannot stand in for the folder buttons.
        if (std::abs(p.rect.y() - (kSettings.y() + 45)) < 0.01) {
            buttonsRight = std::max(buttonsRight, float(p.rect.right()));
        }
    }
    EXPECT_NEAR(buttonsRight, kE, 0.01);

    // Each possible second row is checked both ways: present in its own case and absent in the
    // others, so two rows can never be shown at once.
    EXPECT_EQ(twtest::WidgetOf("shortcut") != nullptr, row == "shortcut");
    EXPECT_EQ(r.FindText(QStringLiteral("Put a shortcut on the desktop")) != nullptr,
              row == "shortcut");
    EXPECT_EQ(r.FindText(QStringLiteral("Still broken after Repair? Reinstall")) != nullptr,
              row == "repair");
    EXPECT_EQ(r.FindText(QStringLiteral("Game updates install automatically from the game's site "
                                        "when you press Play.")) != nullptr,
              busy);
    const PaintRecord* chip = r.FindText(QStringLiteral("Renderer: Automatic"));
    // The renderer can be changed in every state but the busy one, where the chip disappears
    // altogether.
    EXPECT_EQ(chip != nullptr, !busy);
    if (chip) {
        EXPECT_NEAR(chip->rect.right(), kE, 0.01);
        EXPECT_EQ(twtest::ClickPage(float(chip->rect.center().x()), float(chip->rect.center().y())),
                  Action::CycleRenderer);
    }
    if (row == "shortcut") {
        // A point 30 in from the panel's left and 105 below its top, (371, 772.868), has to fall
        // on the shortcut row.
        EXPECT_EQ(twtest::ClickPage(kSettings.x() + 30, kSettings.y() + 105),
                  Action::ToggleShortcut);
    }
}

using A = Action;
// Open folder follows the installed flag, while Repair files and Reinstall follow the state:
// NeedsRepair has the last two without the first. The names become test name suffixes, so they
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    States, SettingsMatrix,
    ::testing::Values(
        SettingsCase{"NoGame", 0, false, {"Change\u2026"}, {A::ChangeFolder}, "shortcut"},
        SettingsCase{"FoundGame",
                     0,
                     true,
                     {"Change\u2026", "Open folder"},
                     {A::ChangeFolder, A::OpenGameFolder},
                     "shortcut"},
        SettingsCase{"Ready",
                     1,
                     true,
                     {"Change\u2026", "Open folder", "Repair files", "Reinstall"},
                     {A::ChangeFolder, A::OpenGameFolder, A::Repair, A::Reinstall},
                     "repair"},
        SettingsCase{"NeedsRepair",
                     3,
                     false,
                     {"Change\u2026", "Repair files", "Reinstall"},
                     {A::ChangeFolder, A::Repair, A::Reinstall},
                     "repair"},
        SettingsCase{"BusyInstalled", 2, true, {}, {}, "busy"},
        SettingsCase{"BusyNoGame", 2, false, {}, {}, "busy"}),
    [](const auto& info) { return std::string(info.param.name); });

// The compatibility mode takes precedence over the size: the third case has both and expects only
// the mode's line.
TEST_F(HomePageTest, SettingsHeadlineShowsTheSizeOrTheCompatibilityMode) {
    struct Headline {
        bool dx9;
        std::uint64_t bytes;
        const char* line;  // empty: none
        Argb color;
    };
    // 3ull << 30 is 3,221,225,472 bytes and must read as 3.0 GB, so sizes are counted in steps of
    // 1024. The ull suffix keeps the shift out of int range trouble.
    for (const Headline h :
         {Headline{false, 0, "", 0},
          Headline{false, 3ull << 30, "3.0 GB on disk", Palette.TextMuted},
          Headline{true, 3ull << 30, "DirectX 9 compatibility mode", Palette.Gold}}) {
        LauncherViewState view = HomeView(1);
        view.dx9 = h.dx9;
        view.folderBytes = h.bytes;
        ScopedPaintRecording rec;
        twtest::PaintHome(view);
        // The strip covers the panel's top 30 units, where the title and the headline sit.
        // Counting its texts proves that no stray headline is drawn when the size is 0.
        const QStringList texts = twtest::TextsIn(rec.recording(), QRectF(341, 667, 556, 30));
        EXPECT_TRUE(texts.contains(QStringLiteral("YOUR GAME")));
        EXPECT_EQ(texts.size(), *h.line ? 2 : 1) << texts.join('|').toStdString();
        if (*h.line) {
            const PaintRecord* line = rec.recording().FindText(QString::fromUtf8(h.line));
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->color, h.color);
        }
    }
}

TEST(ShortenFolderPath, KeepsTheStartAndTheLastFolder) {
    // Measuring text needs a running Qt application, and this test has no page fixture, so it is
    // set up before the font is fetched.
    twtest::EnsureApp();
    const QFont& font = *TrebuchetFont(13, false);
    const QString longPath = QStringLiteral(
        "/home/player/a/very/long/chain/of/folders/that/goes/on/Tamblewick Lodestar");
    const float full = MeasureTextWidth(longPath, font);
    // With 5 units to spare the path fits and must come back unchanged, without an ellipsis.
    EXPECT_EQ(ShortenFolderPath(longPath, font, full + 5), longPath);
    const QString cut = ShortenFolderPath(longPath, font, full / 2);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("/home/"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026/Tamblewick Lodestar"))) << cut.toStdString();
    // The measured width may exceed the limit by 0.12 of the font size, 0.12 * 13 = 1.56.
    EXPECT_LE(MeasureTextWidth(cut, font) - 0.12f * 13, full / 2);
    // A trailing separator still keeps the last folder's name.
    EXPECT_TRUE(
        ShortenFolderPath(longPath + "/", font, full / 2).endsWith("/Tamblewick Lodestar/"));
    // When even the last folder does not fit, the path is cut at its end.
    const QString tooNarrow = ShortenFolderPath(longPath, font, 60);
    EXPECT_TRUE(tooNarrow.startsWith(QStringLiteral("/h"))) << tooNarrow.toStdString();
    EXPECT_TRUE(tooNarrow.endsWith(QChar(0x2026)));
    // An empty path stays empty and does not turn into a lone ellipsis.
    EXPECT_EQ(ShortenFolderPath(QString(), font, 10), QString());
}

TEST_F(HomePageTest, LongInstallFolderIsShortenedInItsBox) {
    LauncherViewState view = HomeView(1);
    // Two 30-letter folders make the path too long for the box, so the middle has to give way
    // while the start and the last folder survive.
    view.installDir = QStringLiteral("/home/player/") + QString(30, u'x') + "/" +
                      QString(30, u'y') + QStringLiteral("/Tamblewick Lodestar");
    ScopedPaintRecording rec;
    twtest::PaintHome(view);
    const PaintRecord* path = nullptr;
    for (const PaintRecord& t : rec.recording().Find(PaintOp::Text)) {
        // The path's text is found by its colour, as its wording after shortening is not known in
        // advance. The checks below then read shown, the text as it appears on the page.
        if (t.color == 0xFFCFEFFF) path = &t;
    }
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->shown.startsWith(QStringLiteral("/home/player/")))
        << path->shown.toStdString();
    EXPECT_TRUE(path->shown.endsWith(QStringLiteral("\u2026/Tamblewick Lodestar")))
        << path->shown.toStdString();
}

// One state of the Stonemark row. The Mossling row is painted too, but only its missing size and
// its click are checked.
struct AddonCase {
    const char* name;
    bool installedKnown, installed, wanted, addonInstalled, busy;
    Argb border, marker;
    const char* line;
    Argb lineColor;
};

class AddonRows : public HomePageTest, public ::testing::WithParamInterface<AddonCase> {};

TEST_P(AddonRows, BorderMarkerBoxAndLine) {
    const AddonCase& c = GetParam();
    // A running job outranks the installed flag when the state is chosen; the flags set below then
    // describe the game and the add-on.
    LauncherViewState view = HomeView(c.busy ? 2 : c.installed ? 1 : 0);
    view.installedKnown = c.installedKnown;
    view.installed = c.installed;
    view.stonemarkWanted = c.wanted;
    view.stonemarkInstalled = c.addonInstalled;
    // 700 * 1024 * 1024 bytes, which the row must show as 700 MB.
    view.stonemarkBytes = 734003200;
    view.mosslingBytes = 0;
    ScopedPaintRecording rec;
    twtest::PaintHome(view);
    const PaintRecording& r = rec.recording();
    // The Stonemark row lies 14 in from the panel's left and 38 below its top, and is 329 wide:
    // 357 - 2 * 14. The marker, box and line positions below are offsets from this corner.
    const QRectF row(925, 705.868, 329, 40);
    // No expected border is 0, so a row painted without its outline fails the comparison.
    Argb border = 0;
    for (const PaintRecord& s : r.Find(PaintOp::Stroke, QStringLiteral("RoundRect"))) {
        if (std::abs(s.rect.y() - row.y()) < 0.01 && std::abs(s.rect.x() - row.x()) < 0.01 &&
            s.size == 1) {
            border = s.color;
        }
    }
    EXPECT_EQ(border, c.border);
    // The colour check sits inside the loop and would be passed over silently if no marker were
    // painted; this flag makes a missing marker fail.
    bool marker = false;
    for (const PaintRecord& f : r.Find(PaintOp::Fill, QStringLiteral("RoundRect"))) {
        if (std::abs(f.rect.x() - 926) < 0.01 && std::abs(f.rect.y() - 712.868) < 0.01) {
            EXPECT_EQ(f.color, c.marker);
            marker = true;
        }
    }
    EXPECT_TRUE(marker);
    const PaintRecord* box = nullptr;
    for (const PaintRecord& w : r.Find(PaintOp::Widget, QStringLiteral("Checkbox"))) {
        // 14 right of the row's corner and 11.5 below it. The position tells this checkbox from
        // the one in the Mossling row.
        if (std::abs(w.rect.x() - 939) < 0.01 && std::abs(w.rect.y() - 717.368) < 0.01) box = &w;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, c.wanted ? QStringLiteral("ticked") : QString());
    EXPECT_EQ(box->color, c.busy ? Palette.AccentFaint : Palette.Accent);
    const PaintRecord* line = r.FindText(QString::fromUtf8(c.line));
    ASSERT_NE(line, nullptr);
    // 21 below the row's top. Wording such as "Installed" could also occur in the other row, so
    // the position ties the line to Stonemark.
    EXPECT_NEAR(line->rect.y(), 726.868, 0.01);
    EXPECT_EQ(line->color, c.lineColor);
    const PaintRecord* name = r.FindText(QStringLiteral("Stonemark"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->color, c.busy ? Palette.TextMuted : Palette.Text);
    EXPECT_NE(r.FindText(QStringLiteral("\u00B7  700 MB")), nullptr);
    EXPECT_EQ(r.FindText(QStringLiteral("\u00B7  1 KB")), nullptr);  // Mossling has no size
    // y 720 is inside the first row, which spans 705.868 to 745.868, and 770 is below it in the
    // second. A running job locks both rows.
    EXPECT_EQ(twtest::ClickPage(1000, 720), c.busy ? Action::None : Action::ToggleStonemark);
    EXPECT_EQ(twtest::ClickPage(1000, 770), c.busy ? Action::None : Action::ToggleMossling);
    EXPECT_EQ(twtest::WidgetOf("stonemark") != nullptr, !c.busy);
}

// The bright and dim borders are the same colour at different opacity: alpha 0x99 is 60 percent
// and 0x3F about 25 percent.
constexpr Argb kBright = 0x993DE9FF, kDim = 0x3F3DE9FF, kGrey = 0xFF5D7086;
// The marker follows wanted alone. With a game installed, a difference between wanted and
// addonInstalled gives the bright border and a gold line; agreement gives the dim one. Without a
// game nothing is pending, so the border stays dim. In StateNotKnownYet the two differ, yet the
// row reads "Installed" and announces no download until the state is known.
INSTANTIATE_TEST_SUITE_P(
    States, AddonRows,
    ::testing::Values(AddonCase{"NoGameWanted", true, false, true, false, false, kDim,
                                Palette.Green, "Installs with the game", Palette.TextMuted},
                      AddonCase{"NoGameLeftOut", true, false, false, false, false, kDim, kGrey,
                                "Not included", Palette.TextMuted},
                      AddonCase{"Installed", true, true, true, true, false, kDim, Palette.Green,
                                "Installed", Palette.TextMuted},
                      AddonCase{"NotInstalled", true, true, false, false, false, kDim, kGrey,
                                "Not installed", Palette.TextMuted},
                      AddonCase{"ToBeRemoved", true, true, false, true, false, kBright, kGrey,
                                "Removed when you press Play", Palette.Gold},
                      AddonCase{"ToBeDownloaded", true, true, true, false, false, kBright,
                                Palette.Green, "Downloads when you press Play", Palette.Gold},
                      AddonCase{"StateNotKnownYet", false, true, true, false, false, kDim,
                                Palette.Green, "Installed", Palette.TextMuted},
                      AddonCase{"Busy", true, true, true, false, true, kBright, Palette.Green,
                                "Downloads when you press Play", Palette.Gold}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomePageTest, AddonsSubtitleFollowsTheGame) {
    struct Subtitle {
        int state;
        bool installed;
        const char* text;  // empty: none
    };
    for (const Subtitle s :
         {Subtitle{0, false, "Optional parts of the game"},
          Subtitle{1, true, "Changes apply when you press Play"}, Subtitle{2, true, ""}}) {
        LauncherViewState view = HomeView(s.state);
        view.installed = s.installed;
        ScopedPaintRecording rec;
        twtest::PaintHome(view);
        const QStringList texts = twtest::TextsIn(rec.recording(), QRectF(911, 667, 357, 30));
        // The panel's title is always one of the texts, so a busy page leaves exactly one and the
        // others two.
        EXPECT_EQ(texts.size(), *s.text ? 2 : 1) << texts.join('|').toStdString();
        if (*s.text) {
            const PaintRecord* t = rec.recording().FindText(QString::fromUtf8(s.text));
            ASSERT_NE(t, nullptr);
            // The subtitle is right-aligned 18 inside the panel, at 1268 - 18 = 1250, the same
            // inset as in the settings panel.
            EXPECT_NEAR(t->rect.right(), kAddons.right() - 18, 0.01);
        }
    }
}

}  // namespace

namespace {

// A part that maps one to one onto device pixels is drawn straight from the sprite and leaves no
// cache entry; any other part goes through a cached render. Both ways must give the same pixels as
// a render made and placed by hand.
TEST(HomeDrawing, ImagePartsAtTheirOwnSizeMatchTheirCachedRender) {
    QImage sprite(60, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 40; ++y) {
        // Every pixel gets its own colour, so a part shifted by a single pixel shows up. The
        // largest values are 59 * 4 = 236 and 39 * 6 = 234, within a byte, and full alpha makes
        // plain and premultiplied values equal.
        for (int x = 0; x < 60; ++x) sprite.setPixel(x, y, qRgba(x * 4, y * 6, 120, 255));
    }
    struct Case {
        QRectF rect, src;
        double scale;
        float alpha;
        std::size_t renders;  // render cache entries the draw leaves
    } const cases[] = {
        {QRectF(10, 12, 30, 20), QRectF(0, 20, 30, 20), 1, 1, 0},  // a sprite's lower half
        {QRectF(10, 12.4, 60, 40), QRectF(), 1, 0.5f, 0},          // the whole, faded
        {QRectF(10, 12, 30, 20), QRectF(0, 20, 30, 20), 2, 1, 1},  // scaled for the device
        {QRectF(10, 12, 45, 30), QRectF(0, 0, 30, 20), 1, 1, 1},
        {QRectF(10, 12, 30, 20), QRectF(0.5, 20, 30, 20), 1, 1, 1},  // between pixels
    };
    for (const Case& c : cases) {
        // Each case starts with an empty cache, so the count after the draw belongs to that draw
        // alone.
        lodestar::ClearRenderCache();
        QImage drawn(200, 200, QImage::Format_ARGB32_Premultiplied);
        QImage reference = drawn;
        // A new QImage holds undefined pixels. Both images need the same background, as they are
        // compared whole and one case blends at half opacity.
        drawn.fill(Qt::black);
        reference.fill(Qt::black);
        {
            // The painters live in this inner block so that both have finished before the images
            // are compared.
            QPainter g(&drawn);
            g.scale(c.scale, c.scale);
            lodestar::DrawImagePartCached(g, "part", &sprite, c.rect, c.src, c.alpha);
            // Counted before the reference is built, because GetCachedRender adds an entry of its
            // own.
            EXPECT_EQ(lodestar::RenderCacheSize(), c.renders) << c.rect.width() << " " << c.scale;
            QPainter r(&reference);
            r.scale(c.scale, c.scale);
            // An empty source rectangle means the whole sprite, here 60 by 40.
            const QRectF src = c.src.isEmpty() ? QRectF(sprite.rect()) : c.src;
            // The separate key keeps the reference from picking up the render that the draw above
            // may have cached.
            const QImage* render = lodestar::GetCachedRender(
                r, "reference", c.rect,
                [&](QPainter& p, const QRectF& at) { p.drawImage(at, sprite, src); });
            // Placement is aligned to whole pixels, so the case at y 12.4 also requires the direct
            // draw to settle on the same pixel row.
            lodestar::DrawImagePixelAlignedAlpha(r, render, c.rect.topLeft(), c.alpha);
        }
        EXPECT_EQ(drawn, reference) << c.rect.width() << " scale " << c.scale;
    }
}

}  // namespace
