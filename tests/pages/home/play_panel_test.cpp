// The play panel over a table of view states: rows, steps, regions, widgets and heights.
#include "pages/home/play_panel.h"

#include <gtest/gtest.h>

#include "tests/pages/home/home_test_support.h"
#include "window/toolkit/render_cache.h"

namespace {

using namespace lodestar;
using twtest::HomePageTest;
using twtest::HomeView;

// The colour of a step that has not been reached; the other dot colours come from the palette.
constexpr Argb kGrey = 0xFF5D7086;
// Page coordinates with the idle Play button's exact place. RegionAt allows 0.01 on each side,
// which absorbs the rounding between float layout and these doubles.
const QRectF kPlayButton(359, 457.868, 307, 62);
const QRectF kPanel(341, 439.868, 927, 214);

// The colours of the three step dots, left to right.
std::vector<Argb> StepDots(const PaintRecording& rec) {
    // Only ellipses with this top edge are step dots; others on the page are passed over. The dots
    // are not sorted by x, so the order in the result is the order of drawing.
    std::vector<Argb> dots;
    for (const PaintRecord& r : rec.Find(PaintOp::Fill, QStringLiteral("Ellipse"))) {
        if (std::abs(r.rect.y() - 536.868) < 0.01) dots.push_back(r.color);
    }
    return dots;
}

// Looks at plain text records only, not at display text, and gives the first match or nullptr. The
// pointer leads into the recording and is valid only as long as that lives.
const PaintRecord* TextStartingWith(const PaintRecording& rec, const QString& start) {
    for (const PaintRecord& r : rec.records()) {
        if (r.op == PaintOp::Text && r.text.startsWith(start)) return &r;
    }
    return nullptr;
}

// One view state and what the panel must show for it. The texts are tested by their first
// character, so "none" has to be an empty string and never nullptr.
struct PanelCase {
    const char* name;
    int state;
    bool checkOnly;
    bool cancelling;
    int progress;
    const char* kicker;  // empty: no busy row
    std::vector<Argb> dots;
    const char* pill;  // Cancel pill label, empty for none
    bool cancelClickable;
    const char* idleLine;  // empty: no Play button
    const char* stateWord;
};

class PlayPanelStates : public twtest::HomePageTest,
                        public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PlayPanelStates, RowsStepsRegionsAndWidgets) {
    const PanelCase& c = GetParam();
    LauncherViewState view = HomeView(c.state);
    view.checkOnly = c.checkOnly;
    view.cancelling = c.cancelling;
    view.progress = c.progress;
    ScopedPaintRecording rec;
    twtest::PaintHome(view);
    const PaintRecording& r = rec.recording();

    // The table holds the kicker in normal case while the panel paints capitals, so "Getting
    // ready" is looked up as "GETTING READY". With an empty kicker both checks below demand that
    // the text is absent.
    const QString kicker = QString::fromUtf8(c.kicker).toUpper();
    EXPECT_EQ(r.FindText(QStringLiteral("GETTING READY")) != nullptr, kicker == "GETTING READY");
    EXPECT_EQ(r.FindText(QStringLiteral("YOUR ADVENTURE IS LOADING")) != nullptr,
              kicker == "YOUR ADVENTURE IS LOADING");
    EXPECT_EQ(StepDots(r), c.dots);

    // The busy row: stripes widget, percentage, the Cancel pill for the player's job only.
    const bool busy = c.state == 2;
    bool stripes = false;
    for (const HotWidget& w : HotWidgets()) {
        // The stripes have no key, so an empty key together with the exact rectangle is what
        // identifies them.
        if (w.key.empty() && w.paintRect == QRectF(353, 477.868f, 460, 32)) stripes = true;
    }
    EXPECT_EQ(stripes, busy);
    EXPECT_EQ(r.FindText(QString::number(c.progress) + "%") != nullptr, busy);
    const PaintRecord* pill = nullptr;
    for (const PaintRecord& w : r.Find(PaintOp::Widget, QStringLiteral("PillButton"))) {
        // The page may hold other pill buttons; the position picks out the one in the busy row.
        if (std::abs(w.rect.x() - 867) < 0.01 && std::abs(w.rect.y() - 480.868) < 0.01) pill = &w;
    }
    ASSERT_EQ(pill != nullptr, *c.pill != 0);
    if (pill) {
        EXPECT_EQ(pill->text, QString::fromUtf8(c.pill));
        // While a cancel is under way the pill stays visible with its new label, but it has
        // neither a click action nor a hot widget, so a second click does nothing.
        EXPECT_EQ(twtest::ClickPage(870, 490), c.cancelClickable ? Action::Cancel : Action::None);
        EXPECT_EQ(twtest::WidgetOf("cancel") != nullptr, c.cancelClickable);
    }

    // The idle row: the big Play button with its line, only while no job runs.
    EXPECT_EQ(twtest::RegionAt(kPlayButton) != nullptr, *c.idleLine != 0);
    EXPECT_EQ(twtest::WidgetOf("play") != nullptr, *c.idleLine != 0);
    if (*c.idleLine) {
        EXPECT_EQ(twtest::ClickPage(400, 480), Action::Play);
        ASSERT_NE(r.FindText(QString::fromUtf8(c.idleLine)), nullptr);
        EXPECT_EQ(r.FindText(QString::fromUtf8(c.idleLine))->rect.topLeft(),
                  QPointF(683, 471.868f));
    }

    EXPECT_NE(r.FindText(QStringLiteral("\u00B7  ") + QString::fromUtf8(c.stateWord)), nullptr);
    // The rectangle and the page height are the same for all the states in the table, so nothing
    // below the panel jumps when a job starts or ends. 820 is also the height of the test's frame.
    EXPECT_EQ(PlayPanelRect, QRectF(357, 455.868f, 907, 70));
    ASSERT_NE(r.FindWidget(QStringLiteral("PagePanel")), nullptr);
    EXPECT_EQ(PageContentHeight(PageId::Home), 820);
}

// In the table green marks a step that is done, gold the one in progress and red the one that
// needs repair.
const Argb G = Palette.Green, Y = Palette.Gold, R = Palette.Red;
// The dots follow the kind of job first and the progress second. A startup check at 40 keeps the
// first dot gold and offers no Cancel. A player's job at 37 has its second dot gold; at 100 that
// dot turns green and the third becomes gold, though the state is still 2 and Cancel still works.
INSTANTIATE_TEST_SUITE_P(
    Views, PlayPanelStates,
    ::testing::Values(
        PanelCase{"NotInstalled",
                  0,
                  false,
                  false,
                  0,
                  "",
                  {kGrey, kGrey, kGrey},
                  "",
                  false,
                  "Play installs Tamblewick Lodestar and its required parts, then takes you "
                  "into Ward Seven.",
                  "not installed yet"},
        PanelCase{"Ready",
                  1,
                  false,
                  false,
                  0,
                  "",
                  {G, G, kGrey},
                  "",
                  false,
                  "Your game is installed. Play checks for updates, then starts it.",
                  "ready to play"},
        PanelCase{"NeedsRepair",
                  3,
                  false,
                  false,
                  0,
                  "",
                  {R, kGrey, kGrey},
                  "",
                  false,
                  "Something needs fixing: Play repairs what it can, then starts the game.",
                  "needs a fix"},
        PanelCase{"StartupCheck",
                  2,
                  true,
                  false,
                  40,
                  "Getting ready",
                  {Y, kGrey, kGrey},
                  "",
                  false,
                  "",
                  "working"},
        PanelCase{"PlayerJob",
                  2,
                  false,
                  false,
                  37,
                  "Your adventure is loading",
                  {G, Y, kGrey},
                  "Cancel",
                  true,
                  "",
                  "working"},
        PanelCase{"PlayerJobDone",
                  2,
                  false,
                  false,
                  100,
                  "Your adventure is loading",
                  {G, G, Y},
                  "Cancel",
                  true,
                  "",
                  "working"},
        PanelCase{"Cancelling",
                  2,
                  false,
                  true,
                  60,
                  "Your adventure is loading",
                  {G, Y, kGrey},
                  "Cancelling\u2026",
                  false,
                  "",
                  "working"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomePageTest, ProgressFillIsLimitedButThePercentageIsNot) {
    // One value above the range, its lower end, and one below it.
    for (const int progress : {150, 0, -5}) {
        LauncherViewState view = HomeView(2);
        view.progress = progress;
        ScopedPaintRecording rec;
        twtest::PaintHome(view);
        const PaintRecord* fill = nullptr;
        // The bar's fill is the gradient with this top edge; the page draws others elsewhere.
        for (const PaintRecord& g : rec.recording().Find(PaintOp::Gradient)) {
            if (std::abs(g.rect.y() - 487.868) < 0.01) fill = &g;
        }
        if (progress > 0) {
            ASSERT_NE(fill, nullptr);
            // 440 is the full length of the bar. Without the limit, 150 percent would reach 660
            // and run over the percentage and the Cancel pill.
            EXPECT_FLOAT_EQ(float(fill->rect.width()), 440);
        } else {
            // At zero or less no fill is drawn at all, rather than one of no width or of negative
            // width.
            EXPECT_EQ(fill, nullptr) << progress;
        }
        // The number is shown as it was given, so "150%" and "-5%" do appear.
        EXPECT_NE(rec.recording().FindText(QString::number(progress) + "%"), nullptr);
    }
}

TEST_F(HomePageTest, VersionStripIsLaidOutFromTheRight) {
    struct Strip {
        bool updated;
        const char* version;
    };
    // One width for each strip, in the order of the list below: bare, with pill, with version,
    // with both.
    float statusWidth[4] = {};
    int i = 0;
    for (const Strip s :
         {Strip{false, ""}, Strip{true, ""}, Strip{false, "1.2.3"}, Strip{true, "1.2.3"}}) {
        LauncherViewState view = HomeView(3);
        view.launcherUpdated = s.updated;
        view.version = QString::fromUtf8(s.version);
        ScopedPaintRecording rec;
        twtest::PaintHome(view);
        const PaintRecording& r = rec.recording();
        const PaintRecord* launcher = r.FindText(QStringLiteral("Launcher B312"));
        ASSERT_NE(launcher, nullptr);
        // The launcher's text ends at the panel's right edge, 341 + 927 = 1268, and the other
        // parts are placed leftwards from it.
        EXPECT_NEAR(launcher->rect.right(), 1268, 0.01);
        const PaintRecord* pill = r.FindWidget(QStringLiteral("Pill"));
        EXPECT_EQ(pill != nullptr, s.updated);
        if (pill) {
            EXPECT_EQ(pill->text, QStringLiteral("UPDATED"));
            EXPECT_NEAR(pill->rect.right() + 8, launcher->rect.x(), 0.01);
        }
        // Only the start is compared, so whatever may follow the version number does not matter
        // here.
        const PaintRecord* game = TextStartingWith(r, QStringLiteral("Game 1.2.3"));
        EXPECT_EQ(game != nullptr, *s.version != 0);
        const PaintRecord* status = r.FindText(QStringLiteral("Status line"));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->color, 0xFFFFCA99u);
        // The version is the leftmost part if there is one, then the pill, then the launcher's
        // text. The pill keeps 4 units more to its left, so those come off the room of the status.
        const float leftmost = float(game   ? game->rect.x()
                                     : pill ? pill->rect.x() - 4
                                            : launcher->rect.x());
        // The status gets the room that is left over: it narrows by exactly the distance the
        // leftmost part moves.
        EXPECT_NEAR(status->rect.width(), leftmost - 443, 0.01);
        statusWidth[i++] = float(status->rect.width());
    }
    // Each added part must narrow the status. Pill alone and version alone are not compared with
    // each other, as that depends on the widths of their texts.
    EXPECT_GT(statusWidth[0], statusWidth[1]);
    EXPECT_GT(statusWidth[1], statusWidth[3]);
}

TEST_F(HomePageTest, ChecksAndLogsOpensTheLastTenEntriesOldestFirst) {
    LauncherViewState view = HomeView(1);
    // Twelve entries are two more than the panel shows, so entries 1 and 2 must drop out and entry
    // 3 comes first.
    for (int i = 1; i <= 12; ++i)
        view.log << QStringLiteral("12:00:%1  entry %2").arg(i, 2, 10, QChar('0')).arg(i);
    twtest::PaintHome(view);
    const HitRegion* row = nullptr;
    for (const HitRegion& r : HitLayerOf(Layer::Page)) {
        // The row that opens the log is found by its place, since hit regions carry no text to
        // search for.
        if (std::abs(r.rect.y() - 617.868) < 0.01 && r.rect.x() == 359) row = &r;
    }
    ASSERT_NE(row, nullptr);
    // The click only flips the flag and asks for a repaint. The new rows and the new page height
    // exist after the next paint, which is why the page is painted again below.
    EXPECT_EQ(row->onClick(), Action::Repaint);
    EXPECT_TRUE(HomeCarousel.logsExpanded);

    ScopedPaintRecording rec;
    twtest::PaintHome(view);
    const PaintRecording& r = rec.recording();
    QStringList shown;
    // The first entry starts at the panel's lower edge when closed, 439.868 + 214 = 653.868, and
    // the rest follow in steps of 21.
    float y = 653.868f;
    for (const PaintRecord& t : r.Find(PaintOp::Text)) {
        // The two spaces before "entry" belong to the log lines made above and keep other texts of
        // the page out of the list.
        if (t.text.contains(QStringLiteral("  entry "))) {
            shown << t.text;
            EXPECT_NEAR(t.rect.y(), y, 0.01);
            EXPECT_EQ(t.font, QStringLiteral("Consolas"));
            y += 21;
        }
    }
    // This must stop the test on a mismatch, because front and back of an empty list are
    // undefined.
    ASSERT_EQ(shown.size(), 10);
    EXPECT_TRUE(shown.front().endsWith(QStringLiteral("entry 3")));
    EXPECT_TRUE(shown.back().endsWith(QStringLiteral("entry 12")));
    EXPECT_NE(r.FindText(QStringLiteral("\u25BE")), nullptr);
    // 214 + 12 + 21 x 10: everything below the panel moves down by 222.
    EXPECT_FLOAT_EQ(PageContentHeight(PageId::Home), 820 + 12 + 210);

    // An open empty log adds only 12 and says so.
    view.log.clear();
    // The log is still open here, as the flag stays set between paints.
    ScopedPaintRecording empty;
    twtest::PaintHome(view);
    EXPECT_NE(empty.recording().FindText(QStringLiteral("Nothing yet.")), nullptr);
    EXPECT_FLOAT_EQ(PageContentHeight(PageId::Home), 832);
}

TEST_F(HomePageTest, PlayButtonGlowPulsesAndHoverHoldsItFull) {
    // The three values fit a sine spread over the levels 0 to 15: it starts at 7.5, rounded to 8,
    // peaks after a quarter of the period and is lowest after three quarters.
    EXPECT_EQ(PlayGlowLevel(0), 8);
    EXPECT_EQ(PlayGlowLevel(0.8f), 15);  // a quarter of the 3.2 s period
    EXPECT_EQ(PlayGlowLevel(2.4f), 0);
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&image);
    // Glows cached by earlier paints would add keys of their own to the list checked below.
    ClearRenderCache();
    for (const float t : {0.0f, 0.8f, 2.4f}) {
        AnimationTime = t;
        // The hovered button asks for level 15 at all three times, while the one without hover
        // gives 8, 15 and 0. Six draws therefore leave three pictures, since equal levels share
        // one.
        DrawPlayNowButton(g, kPlayButton, 1, false);
        DrawPlayNowButton(g, kPlayButton, 0, false);
    }
    std::vector<std::string> glows;
    for (const std::string& key : RenderCacheKeys()) {
        // "playglow|" has 9 characters, so the search from 9 finds the bar after the level, and
        // the cut keeps for example "playglow|15" without the rest of the key.
        if (key.rfind("playglow|", 0) == 0) glows.push_back(key.substr(0, key.find('|', 9)));
    }
    // The keys are sorted as text, which puts "15" before "8" in the expected list.
    std::sort(glows.begin(), glows.end());
    EXPECT_EQ(glows, (std::vector<std::string>{"playglow|0", "playglow|15", "playglow|8"}));
}

TEST_F(HomePageTest, WithoutThePlayImageTheIdleRowIsEmpty) {
    // The pack is rebuilt with one picture left out, so the lookup of the Play image fails while
    // the rest of the page still has its icons.
    twtest::PublishDocument(ContentDoc::IconPack, twtest::PackWithout({"site_playnow"}));
    ScopedPaintRecording rec;
    twtest::PaintHome(HomeView(1));
    // Region, widget and line must all be absent; a region without its picture would be an
    // invisible button.
    EXPECT_EQ(twtest::RegionAt(kPlayButton), nullptr);
    EXPECT_EQ(twtest::WidgetOf("play"), nullptr);
    EXPECT_EQ(rec.recording().FindText(QStringLiteral(
                  "Your game is installed. Play checks for updates, then starts it.")),
              nullptr);
    // Play stays reachable from the banner.
    EXPECT_EQ(twtest::ClickPage(800, 200), Action::Play);
}

}  // namespace
