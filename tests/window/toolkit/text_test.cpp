/*
 * Checks the fonts, the text measuring and the display lettering by three means: returned sizes,
 * recorded paint operations and painted pixels. Layout tests draw on a Canvas while a
 * ScopedPaintRecording notes each text, then compare the records with the measured widths and
 * heights. The look tests paint the same lettering twice, once through the toolkit and once as a
 * plain stroked or filled outline path, and count the pixels that differ. Measuring calls and
 * drawing calls must agree, so many expectations feed the result of one into the other. The
 * display family is state shared by the whole process: the test that releases it has to load it
 * again for those that run after it.
 */
#include "window/toolkit/text.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include "tests/support/pixel_difference.h"
#include "tests/window/toolkit/gui_environment.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/program_resources.h"

namespace {

using namespace lodestar;
using twtest::Canvas;

// Compares pointers, not font values: one key of family, size and style must give the same QFont
// object on every call, and the shorthand functions must go through the same cache. The key keeps
// the family as requested, so an unknown name is cached as well.
TEST(Fonts, CacheSharesOneFontPerKeyAndFallsBackForUnknownFamilies) {
    const QFont* a = GetFont("Trebuchet MS", 12.5f, FontBold);
    EXPECT_EQ(a, GetFont("Trebuchet MS", 12.5f, FontBold));
    EXPECT_NE(a, GetFont("Trebuchet MS", 12.5f, FontRegular));
    EXPECT_NE(a, GetFont("trebuchet ms", 12.5f, FontBold)) << "family comparison is case-sensitive";
    EXPECT_EQ(TrebuchetFont(12.5f, true), a);
    EXPECT_EQ(ArialBlackFont(19), GetFont("Arial Black", 19, FontRegular));
    EXPECT_FLOAT_EQ(FontEmSize(*a), 12.5f);
    EXPECT_EQ(FontRequestedFamily(*a), "Trebuchet MS");

    const QFont* missing = GetFont("No Such Family 42", 14, FontRegular);
    EXPECT_EQ(missing, GetFont("No Such Family 42", 14, FontRegular));
    // An empty text already measures 0.12 of the em size, here 1.68, so the bound asks for at
    // least 20 more to prove that the fallback font has real glyphs.
    EXPECT_GT(MeasureTextWidth("Tamblewick", *missing), 14 * 0.12f + 20);
}

// Checks the name mapping as data first, then the font that Qt resolves. Arial Black asks for the
// regular style yet maps to an extra bold weight, because the heaviness is part of that family's
// name.
TEST(Fonts, DesignNamesMapToBuiltInFaces) {
    struct Case {
        const char* family;
        int style;
        const char* face;
        QFont::Weight weight;
    } cases[] = {
        {"Trebuchet MS", FontRegular, "Open Sans", QFont::Normal},
        {"Trebuchet MS", FontBold, "Open Sans", QFont::Bold},
        {"Arial Black", FontRegular, "Open Sans", QFont::ExtraBold},
        {"Consolas", FontRegular, "Inconsolata", QFont::Normal},
        {"Segoe UI", FontBold, "Noto Sans", QFont::Bold},
        {"Unknown Face", FontRegular, "DejaVu Sans", QFont::Normal},
    };
    for (const auto& c : cases) {
        const MappedFace face = MapFontFamily(c.family, c.style);
        EXPECT_EQ(face.family, c.face) << c.family;
        EXPECT_EQ(face.weight, c.weight) << c.family;
    }
    // QFontInfo reports the font actually in use rather than the one asked for, so these lines
    // fail if a mapped face is not loaded, even when the mapping itself is right.
    EXPECT_EQ(QFontInfo(*TrebuchetFont(12, true)).family(), "Open Sans");
    EXPECT_EQ(QFontInfo(*GetFont("Consolas", 12.5f, FontRegular)).family(), "Inconsolata");
    EXPECT_GE(QFontInfo(*ArialBlackFont(19)).weight(), int(QFont::ExtraBold));
}

TEST(Fonts, DisplayFaceComesFromTheProgramResourceWithOneFamily) {
    const QByteArray bytes = ProgramResource("102");
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_NE(DisplayFamily(), nullptr);
    EXPECT_EQ(DisplayFamily()->FamilyName(), "League Spartan");
    // A failed load must report false and leave the current family in place, which the next line
    // confirms.
    EXPECT_FALSE(LoadDisplayFont(QByteArray("not a font")));
    EXPECT_EQ(DisplayFamily()->FamilyName(), "League Spartan") << "a bad font keeps the old face";
    EXPECT_TRUE(ProgramResource("nope").isEmpty());
    // Resource names are matched as they stand, so a path prefix in front of a valid name finds
    // nothing.
    EXPECT_TRUE(ProgramResource("../102").isEmpty());
}

TEST(Text, UpperCasesOneCodeUnitAtATime) {
    EXPECT_EQ(UpperCaseUnits(QString::fromUtf8("zenith rare \u00e9\u00df")),
              QString::fromUtf8("ZENITH RARE \u00c9\u00df"))
        << "sharp s has no one-unit capital and stays";
    // Each half of a surrogate pair has no capital of its own, so converting unit by unit leaves
    // the pair alone, although the whole character does have a capital.
    const QString pair = QString::fromUcs4(U"\U00010428");  // Deseret small letter, two units
    EXPECT_EQ(UpperCaseUnits(pair), pair);
}

TEST(Text, MeasureTextWidthCountsTrailingSpacesAndAddsAMargin) {
    const QFont& font = *TrebuchetFont(12, true);
    // The margin is 0.12 of the em size and is there even without text: 12 * 0.12 = 1.44. Code
    // that needs the bare advance has to subtract it, as the spaced capitals test does.
    EXPECT_FLOAT_EQ(MeasureTextWidth("", font), 12 * 0.12f);
    EXPECT_GT(MeasureTextWidth("Play ", font), MeasureTextWidth("Play", font));
    EXPECT_GT(MeasureTextWidth("   ", font), 12 * 0.12f);
    // Height has no such margin: an empty text is 0 high, and one line is exactly the font's line
    // height.
    EXPECT_FLOAT_EQ(MeasureTextHeight("", font, 100), 0);
    const float line = FontLineHeight(font);
    EXPECT_FLOAT_EQ(MeasureTextHeight("Short", font, 500), line);
    EXPECT_GT(MeasureTextHeight("one two three four five six seven", font, 40), 3 * line);
}

TEST(Text, WrappedTextHonoursTheLineLimitWithAWordEllipsis) {
    Canvas c(400, 200);
    const QFont& font = *TrebuchetFont(13, false);
    const QString text = "The quick brown fox jumps over the lazy dog again and again and again";
    ScopedPaintRecording rec;
    // The last argument is the line limit: 1 cuts the text after one line, and 0 further down lets
    // it wrap freely. The limited call returns one line height plus 1, while the unlimited one
    // returns just the measured height.
    const float h = DrawWrappedText(c.painter, text, font, 10, 10, 120, Palette.Text, 1);
    EXPECT_FLOAT_EQ(h, FontLineHeight(font) + 1);
    EXPECT_EQ(DrawWrappedText(c.painter, "", font, 10, 10, 120, Palette.Text, 1), 0);
    const float all = DrawWrappedText(c.painter, text, font, 10, 10, 120, Palette.Text, 0);
    EXPECT_FLOAT_EQ(all, MeasureTextHeight(text, font, 120));
    const auto texts = rec.recording().Find(PaintOp::Text);
    // Three calls leave two records, so texts[0] is the limited drawing and texts[1] the unlimited
    // one.
    ASSERT_EQ(texts.size(), 2u) << "the empty text draws nothing";
    // The rectangle handed to the painter is 2 higher than the returned height.
    EXPECT_EQ(texts[0].rect, QRectF(10, 10, 120, h + 2));
    // One line, cut after a whole word.
    EXPECT_FALSE(texts[0].shown.contains(u'\n'));
    EXPECT_TRUE(texts[0].shown.endsWith(QChar(0x2026))) << texts[0].shown.toStdString();
    // Dropping the ellipsis leaves the part taken from the source. It must be a prefix of the
    // source, and the next source character must be the space it was cut at.
    const QString kept = texts[0].shown.chopped(1);
    EXPECT_TRUE(text.startsWith(kept));
    EXPECT_EQ(text[kept.size()], u' ') << "the cut falls at a word boundary";
    // Lines are separated by newlines, so n lines hold n - 1 of them. Adding 0.5 before the cast
    // rounds the height ratio to the nearest count instead of cutting it down.
    EXPECT_EQ(texts[1].shown.count(u'\n') + 1, qsizetype(all / FontLineHeight(font) + 0.5));
    EXPECT_FALSE(texts[1].shown.contains(QChar(0x2026)));
}

TEST(Text, SpacedCapsAdvanceBySpacesAndSpacing) {
    Canvas c(300, 60);
    const QFont& font = *TrebuchetFont(11, true);
    ScopedPaintRecording rec;
    const float w = DrawSpacedCaps(c.painter, "a b", font, 5, 5, Palette.Gold, 1.1f);
    // MeasureTextWidth adds 0.12 em to each result, here 1.32. It is taken off so that only the
    // letter's advance goes into the sum.
    const float a = MeasureTextWidth("A", font) - 0.12f * 11;
    const float b = MeasureTextWidth("B", font) - 0.12f * 11;
    // A space advances by 0.32 em instead of the font's own space width, and the spacing stands
    // between characters but not after the last. Between A and B that makes 1.1 + 3.52 + 1.1 =
    // 5.72.
    EXPECT_NEAR(w, a + 1.1f + 0.32f * 11 + 1.1f + b, 1e-3);
    ASSERT_NE(rec.recording().FindText("A B"), nullptr);
    // An empty kicker gives a negative width, so a caller that adds the result to an x position
    // moves left by 1.4.
    EXPECT_FLOAT_EQ(DrawKicker(c.painter, "", 0, 0, Palette.Gold), -1.4f);
}

// The size goes down by 1 while it is above 11 and the text is too wide. With a width of 1 nothing
// fits: 30 ends at 11, 11.5 is still above 11 and takes one more step to 10.5, and 8 and 11 are
// returned unchanged.
TEST(DisplayText, FitShrinksInWholeStepsAndStopsAtEleven) {
    Canvas c(10, 10);
    struct Case {
        float start;
        float want;
    } cases[] = {{30, 11}, {11.5f, 10.5f}, {8, 8}, {11, 11}};
    for (const auto& k : cases) {
        EXPECT_FLOAT_EQ(FitDisplayFontSize(c.painter, "Membership", k.start, 1), k.want) << k.start;
    }
    EXPECT_FLOAT_EQ(FitDisplayFontSize(c.painter, "Go", 30, 10000), 30);
    const float fitted = FitDisplayFontSize(c.painter, "Claim your rewards", 40, 200);
    EXPECT_LT(fitted, 40);
    EXPECT_LE(
        DrawDisplayText(c.painter, "Claim your rewards", fitted, 0, 0, false, false, 0, 0).width(),
        200);
    // One step larger must overflow, which proves that the search stopped at the first size that
    // fits and did not shrink further than needed.
    EXPECT_GT(DrawDisplayText(c.painter, "Claim your rewards", fitted + 1, 0, 0, false, false, 0, 0)
                  .width(),
              200);
}

TEST(DisplayText, MeasuringModeDrawsNothingAndMatchesDrawing) {
    Canvas c(300, 100);
    ScopedPaintRecording rec;
    // The seventh argument switches painting on. With false the call returns only the bounds, and
    // the recorder must stay empty.
    const QRectF measured =
        DrawDisplayText(c.painter, "Battle pass", 30, 10, 10, false, false, 0, 0);
    EXPECT_TRUE(rec.recording().records().empty());
    const QRectF drawn = DrawDisplayText(c.painter, "Battle pass", 30, 10, 10, false, true, 0, 0);
    EXPECT_EQ(measured, drawn);
    ASSERT_NE(rec.recording().FindText("BATTLE PASS"), nullptr);
    // The sixth argument selects the stamped style. Its bounds equal those of the plain style, so
    // the drop below the letters is not part of the returned rectangle.
    const QRectF stamped = DrawDisplayText(c.painter, "Battle pass", 30, 10, 10, true, true, 0, 0);
    EXPECT_EQ(stamped, drawn);
    const QRectF centred =
        DrawDisplayText(c.painter, "Go", 30, 0, 10, false, false, 300, AlignCenter);
    // The returned rectangle is the ink, whose middle can lie slightly off the middle of the
    // laid-out advances, hence the tolerance of 3 around 300 / 2.
    EXPECT_NEAR(centred.center().x(), 150, 3);
}

TEST(DisplayText, HeadlineReturnsInkBottomPlusLeadAndZeroForEmpty) {
    Canvas c(400, 300);
    // Starts at -1 so that the check for 0 proves the width is written for an empty text too.
    float width = -1;
    EXPECT_EQ(DrawHeadline(c.painter, "", 30, 0, 0, 300, true, &width), 0);
    EXPECT_EQ(width, 0);
    const float h = DrawHeadline(c.painter, "Tamblewick", 30, 10, 20, 380, false, &width);
    const QRectF ink = DrawDisplayText(c.painter, "Tamblewick", 30, 10, 20, false, false, 0, 0);
    // The height counts from the y passed in, not from the top of the ink. Below the ink comes a
    // lead of 0.18 em, which is 5.4 at size 30.
    EXPECT_NEAR(h, ink.bottom() - 20 + 0.18 * 30, 0.01);
    EXPECT_NEAR(width, ink.width(), 0.01);
    const float wrapped =
        DrawHeadline(c.painter, "Tamblewick Lodestar Season", 30, 10, 20, 120, false);
    EXPECT_GT(wrapped, h + 20) << "long text wraps within the width";
}

TEST(DisplayText, PlacePutsTheTopOfTheInkAtY) {
    Canvas c(400, 200);
    for (bool gold : {false, true}) {
        const QRectF m = DrawDisplayText(c.painter, "Zorins", 28, 0, 0, false, false, 0, 0);
        const QRectF placed = PlaceDisplayText(c.painter, "Zorins", 28, 40, 50, gold);
        EXPECT_NEAR(placed.top(), 50, 0.01) << gold;
        // Only the vertical position is corrected to the ink. Horizontally the text starts at x
        // and keeps the left bearing that the measurement at 0 shows.
        EXPECT_NEAR(placed.left(), 40 + m.left(), 0.01) << gold;
        EXPECT_NEAR(placed.width(), m.width(), 0.01) << gold;
    }
}

}  // namespace

namespace {

// Draws one string on images of about 72, 96 and 144 dots per inch and expects equal pixels. A
// font sized in points would grow with the device's resolution and fail here.
TEST(Text, DrawingIsTheSameOnDevicesOfAnyResolution) {
    // The window's back buffer may keep QImage's default resolution; text must not change size.
    auto draw = [](int dotsPerMeter) {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        image.fill(Qt::transparent);
        QPainter p(&image);
        lodestar::DrawStringAt(p, "Tamblewick 123", *lodestar::TrebuchetFont(17.5f, true),
                               QPointF(4, 4), 0xFFFFFFFF);
        p.end();
        // Gives each image the same resolution again, so that the comparison is about pixels
        // alone.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    };
    EXPECT_EQ(draw(2835), draw(3780));
    EXPECT_EQ(draw(2835), draw(5669));
}

}  // namespace

namespace {

// Without a display family the calls must fail softly: no height, empty bounds, and a fitted size
// equal to the start size. Loading the fallback then makes the same headline measurable.
TEST(DisplayText, WithoutADisplayFaceNothingIsDrawnUntilTheFallbackLoads) {
    lodestar::ReleaseDisplayFamily();
    Canvas c(200, 100);
    EXPECT_EQ(lodestar::DrawHeadline(c.painter, "Tamblewick", 30, 0, 0, 200, true), 0);
    EXPECT_TRUE(
        lodestar::DrawDisplayText(c.painter, "Tamblewick", 30, 0, 0, false, true, 0, 0).isEmpty());
    EXPECT_FLOAT_EQ(lodestar::FitDisplayFontSize(c.painter, "Tamblewick", 30, 1), 30)
        << "empty outlines fit any width";
    lodestar::EnsureDisplayFamily();  // the page frame's fallback: the "Arial Black" face
    ASSERT_NE(lodestar::DisplayFamily(), nullptr);
    EXPECT_EQ(lodestar::DisplayFamily()->FamilyName(), "Open Sans");
    EXPECT_GT(lodestar::DrawHeadline(c.painter, "Tamblewick", 30, 0, 0, 200, false), 0);
    // Puts the shared family back. Otherwise display tests running later in this process would lay
    // out their text with the fallback face.
    lodestar::LoadDisplayFontFromResources();
    EXPECT_EQ(lodestar::DisplayFamily()->FamilyName(), "League Spartan");
}

}  // namespace

namespace {

// Leftmost and rightmost columns with ink.
std::pair<int, int> InkColumns(const QImage& image) {
    // The start values lie outside the image on the wrong sides, so an image without ink returns
    // left greater than right, and the caller's check that left is smaller fails.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Leaves out faint pixels. The display style's halo has an alpha of 0x38, or 56, so a
            // cut at 60 measures the letters and their outline rather than the halo.
            if (qAlpha(image.pixel(x, y)) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST(Text, APointLayoutCentresOnThePoint) {
    Canvas plain(200, 60), display(200, 80);
    // A rectangle of zero width is a point: centring must put half of the text on each side of x =
    // 100 instead of starting there. The display text below gets the same through a width of 0.
    lodestar::DrawTextInRect(plain.painter, "HOH", *lodestar::TrebuchetFont(20, true),
                             QRectF(100, 10, 0, 0), 0xFFFFFFFF, lodestar::AlignCenter,
                             lodestar::AlignNear, false);
    lodestar::DrawDisplayText(display.painter, "HOH", 30, 100, 10, false, true, 0,
                              lodestar::AlignCenter);
    for (Canvas* c : {&plain, &display}) {
        c->Pixel(0, 0);  // ends the painting
        const auto [left, right] = InkColumns(c->image);
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) / 2.0, 100, 3);
    }
}

}  // namespace

namespace {

// The lettering as one stroked and filled outline path: what the display styles must look like.
void DrawReferenceLettering(QPainter& p, const QString& text, float em, QPointF at, float width,
                            bool headline) {
    using namespace lodestar;
    // DisplayTextPath lays out the text as given, while the drawing functions capitalise it
    // themselves, so the reference has to do that first.
    const QString up = UpperCaseUnits(text);
    const QPainterPath path =
        headline ? DisplayTextPath(up, em, QRectF(at.x(), at.y(), width, 2000), AlignNear,
                                   AlignNear, true)
                 : DisplayTextPath(up, em, QRectF(at, QSizeF()), AlignNear, AlignNear, false);
    // The gradient spans the bounds of the whole text, one unit beyond them above and below. A
    // gradient for each glyph or line would put the colour stops elsewhere.
    const QRectF b = path.boundingRect();
    const QRectF g(b.x(), b.y() - 1, b.width() + 1, b.height() + 2);
    p.save();
    // The order matters: the wide halo goes down first, the dark outline covers its middle, and
    // the face covers the inner half of both. A pen of 0.42 em reaches 0.21 em past the edge,
    // which is 8.4 at size 40.
    p.strokePath(path, MakeRoundJoinPen(headline ? 0x383DE9FF : 0x38FFD54A, 0.42f * em));
    // The outline never gets thinner than 2.5. At size 40 it is 6.8, but at 11 the factor gives
    // only 1.87 and the minimum applies.
    p.strokePath(path, MakeRoundJoinPen(headline ? Palette.Navy : Palette.Umber,
                                        std::max(0.17f * em, 2.5f)));
    p.fillPath(path, headline ? LinearGradientBrush(g, GradientDirection::TopToBottom,
                                                    {{0, 0xFFFFFFFF}, {1, 0xFF98E2FF}})
                              : LinearGradientBrush(
                                    g, GradientDirection::TopToBottom,
                                    {{0, 0xFFFFFAD6}, {0.5f, 0xFFFFDC6E}, {1, 0xFFE8A024}}));
    p.restore();
}

// Pixels whose largest channel differs by more than threshold.
int DifferingPixels(const QImage& a, const QImage& b, int threshold) {
    // The loop runs over the size of a and reads b at the same places, so both images must have
    // equal dimensions.
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (twtest::ChannelDifference(a.pixel(x, y), b.pixel(x, y)) > threshold) ++n;
        }
    }
    return n;
}

// Lettering drawn over its ink (at scale) must look like its reference: only edge pixels may
// differ a little (curves flattened apart); a missing or doubled halo, outline or drop differs by
// 30 or more over whole areas.
void ExpectLetteringAlike(const QImage& drawn, const QImage& reference, const QRectF& ink,
                          double scale, const char* text) {
    // The ink is in logical units and the images in device pixels, so the area takes the scale
    // twice: at scale 2 it is four times as large.
    const double area = ink.width() * ink.height() * scale * scale;
    ASSERT_GT(area, 100) << text;
    // The allowance grows with the area: 10,000 device pixels of ink bounds permit fewer than 40
    // that differ by more than 24. No pixel at all may differ by more than 72.
    EXPECT_LT(DifferingPixels(drawn, reference, 24), area * 0.004) << text << " at scale " << scale;
    EXPECT_EQ(DifferingPixels(drawn, reference, 72), 0) << text << " at scale " << scale;
}

// The lettering is drawn glyph by glyph with the halo through a layer: it must look like the
// whole outline stroked and filled, at both scales, wrapped over lines (halos of two lines meet),
// at fractional places and on a painter that is already clipped.
TEST(DisplayText, LetteringLooksLikeTheStrokedOutline) {
    // Headlines wrap within the width; the other style is drawn from a point and uses a width of
    // 0. The fractional positions make glyphs start between device pixels, where rounding a glyph
    // to whole pixels would show.
    struct Case {
        const char* text;
        float em;
        QPointF at;
        float width;
        bool headline;
        double scale;
        bool clipped;
    } cases[] = {
        {"Tamblewick Lodestar membership", 40, {10.3, 6.6}, 420, true, 1, false},
        {"Tamblewick Lodestar membership", 40, {10.3, 6.6}, 420, true, 2, false},
        {"Zones in the pass AVAWAY", 18, {12, 8}, 1200, true, 1, true},
        {"$6.99 lifetime", 36, {8.5, 10.25}, 0, false, 1, false},
        {"$6.99 lifetime", 36, {8.5, 10.25}, 0, false, 2, true},
        {"Gold 11", 11, {5, 5}, 0, false, 1, false},
    };
    for (const Case& c : cases) {
        const int w = int(460 * c.scale), h = int(130 * c.scale);
        Canvas drawn(w, h, c.scale), reference(w, h, c.scale);
        for (Canvas* canvas : {&drawn, &reference}) {
            // An opaque ground makes the translucent halo blend into colour, so a halo painted
            // twice changes the channels that are compared.
            canvas->image.fill(0xFF2A1F3A);
            if (c.clipped) canvas->painter.setClipRect(QRectF(0, 0, 300, 130));
        }
        if (c.headline) {
            lodestar::DrawHeadline(drawn.painter, c.text, c.em, float(c.at.x()), float(c.at.y()),
                                   c.width, true);
        } else {
            lodestar::DrawDisplayText(drawn.painter, c.text, c.em, float(c.at.x()), float(c.at.y()),
                                      false, true, 0, lodestar::AlignNear);
        }
        DrawReferenceLettering(reference.painter, c.text, c.em, c.at, c.width, c.headline);
        // Pixel ends the painting on the canvas, so both images are complete before they are
        // compared.
        drawn.Pixel(0, 0);
        reference.Pixel(0, 0);
        // Repeats the layout used for drawing, wrapped when there is a width, only to get the
        // bounds for the allowed number of differences.
        const QRectF ink =
            lodestar::DisplayTextPath(lodestar::UpperCaseUnits(c.text), c.em,
                                      QRectF(c.at.x(), c.at.y(), c.width, c.width > 0 ? 2000 : 0),
                                      lodestar::AlignNear, lodestar::AlignNear, c.width > 0)
                .boundingRect();
        ExpectLetteringAlike(drawn.image, reference.image, ink, c.scale, c.text);
    }
}

// Stamped lettering: its translucent drop is filled through a layer, glyph by glyph; it must look
// like the whole outline moved down and filled once (overlapping glyphs do not darken), then the
// face over it.
TEST(DisplayText, StampedLetteringLooksLikeTheFilledOutline) {
    using namespace lodestar;
    struct Case {
        const char* text;
        float em;
        QPointF at;
        double scale;
    } cases[] = {{"Zenith AVAWAY", 24, {10.3, 8.6}, 1},
                 {"Zenith AVAWAY", 24, {10.3, 8.6}, 2},
                 {"Claim 11", 11, {5, 5}, 1.5}};
    for (const Case& c : cases) {
        const int w = int(300 * c.scale), h = int(60 * c.scale);
        Canvas drawn(w, h, c.scale), reference(w, h, c.scale);
        drawn.image.fill(0xFF2A1F3A);
        reference.image.fill(0xFF2A1F3A);
        DrawDisplayText(drawn.painter, c.text, c.em, float(c.at.x()), float(c.at.y()), true, true,
                        0, AlignNear);
        const QPainterPath path = DisplayTextPath(
            UpperCaseUnits(c.text), c.em, QRectF(c.at, QSizeF()), AlignNear, AlignNear, false);
        // The drop is at least 1: size 24 gives 0.84 and size 11 gives 0.385, so the minimum
        // applies to these cases. The factor takes over above a size of about 28.6.
        const float drop = std::max(0.035f * c.em, 1.0f);
        // The drop is painted before the face, which hides the part of it under the letters.
        // Filling the path once gives overlapping glyphs one even alpha.
        reference.painter.fillPath(path.translated(0, drop), QBrush(ToQColor(0xBFFFFADE)));
        reference.painter.fillPath(path, QBrush(ToQColor(Palette.Umber)));
        drawn.Pixel(0, 0);
        reference.Pixel(0, 0);
        ExpectLetteringAlike(drawn.image, reference.image, path.boundingRect(), c.scale, c.text);
    }
}

// The edged lettering of prices and blue buttons is drawn from each glyph's edged outline: it
// must look like the whole path stroked and then filled, at both scales and wrapped or not.
TEST(DisplayText, EdgedLetteringLooksLikeTheStrokedPath) {
    // A layout without size is a point, and one with a size is a box to wrap and centre in. The
    // texts are already in capitals because both sides of this comparison take them as written.
    struct Case {
        const char* text;
        float em;
        QRectF layout;
        int hAlign;
        bool wrap;
        float edge;
        double scale;
    } cases[] = {
        {"$24.99", 24, {12.5, 8.25, 0, 0}, lodestar::AlignNear, false, 2.88f, 1},
        {"$24.99", 24, {12.5, 8.25, 0, 0}, lodestar::AlignNear, false, 2.88f, 2},
        {"-$1,234.50", 36, {4, 4, 0, 0}, lodestar::AlignNear, false, 4.32f, 1},
        {"JOIN ZENITH TODAY NOW", 22, {0, 10, 220, 44}, lodestar::AlignCenter, true, 3, 1},
        {"JOIN ZENITH TODAY NOW", 22, {0, 10, 220, 44}, lodestar::AlignCenter, true, 3, 2},
    };
    for (const Case& c : cases) {
        // Names the case in failures of the two bounds checks below, which carry no message of
        // their own.
        SCOPED_TRACE(std::string(c.text) + " at scale " + std::to_string(c.scale));
        const int w = int(300 * c.scale), h = int(110 * c.scale);
        Canvas drawn(w, h, c.scale), reference(w, h, c.scale);
        drawn.image.fill(0xFF0A2A4A);
        reference.image.fill(0xFF0A2A4A);
        const QBrush face(QColor(0xFF, 0xF6, 0xC4));
        const QRectF ink =
            lodestar::DrawStrokedDisplayText(drawn.painter, c.text, c.em, c.layout, c.hAlign,
                                             lodestar::AlignNear, c.wrap, 0xFF3A2200, c.edge, face);
        const QPainterPath path = lodestar::DisplayTextPath(c.text, c.em, c.layout, c.hAlign,
                                                            lodestar::AlignNear, c.wrap);
        // The stroke is centred on the path and the fill then covers its inner half, so an edge of
        // 3 shows 1.5 outside the letter.
        reference.painter.strokePath(path, lodestar::MakeRoundJoinPen(0xFF3A2200, c.edge));
        reference.painter.fillPath(path, face);
        drawn.Pixel(0, 0);
        reference.Pixel(0, 0);
        const QRectF bounds = path.boundingRect();
        // The returned ink is the bounds of the bare path. A caller that needs room for the edge
        // must add half its width on each side.
        EXPECT_NEAR(ink.left(), bounds.left(), 1e-3);
        EXPECT_NEAR(ink.bottom(), bounds.bottom(), 1e-3);
        ExpectLetteringAlike(drawn.image, reference.image, bounds, c.scale, c.text);
    }
    // No text, no ink.
    Canvas empty(10, 10);
    EXPECT_TRUE(lodestar::DrawStrokedDisplayText(empty.painter, QString(), 20, QRectF(1, 1, 0, 0),
                                                 lodestar::AlignNear, lodestar::AlignNear, false,
                                                 0xFF3A2200, 2, QBrush(Qt::white))
                    .isNull());
}

// Measuring and drawing use the ink of the glyphs: the bounds are those of the outline path.
// A glyph's mask is made once per size, scale and place within a device pixel, and is what the
// glyph's path filled there paints.
TEST(DisplayText, GlyphMasksAreKeptAndAreThePathsFill) {
    using namespace lodestar;
    const DisplayFace* face = DisplayFamily();
    ASSERT_NE(face, nullptr);
    std::vector<DisplayGlyph> glyphs;
    // Laying out a single letter is the way to its glyph number, which the mask and path calls
    // take instead of a character.
    face->LayOut(u"G", 30, QPointF(), glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    const quint32 g = glyphs[0].glyph;
    const auto a = face->GlyphMaskAt(g, 30, 0, 2, 2, QPointF(0.25, 0.5), 0xFF000000);
    // The same arguments must give back the kept mask itself. A change in the place within the
    // pixel, or in the third argument, must give another one.
    EXPECT_EQ(a, face->GlyphMaskAt(g, 30, 0, 2, 2, QPointF(0.25, 0.5), 0xFF000000));
    EXPECT_NE(a, face->GlyphMaskAt(g, 30, 0, 2, 2, QPointF(0.5, 0.5), 0xFF000000));
    EXPECT_NE(a, face->GlyphMaskAt(g, 30, 4, 2, 2, QPointF(0.25, 0.5), 0xFF000000));
    // The glyph's path filled with its origin at (40.25, 60.5) on a device of scale 2 paints
    // the mask placed from the whole pixel (40, 60).
    QImage filled(200, 200, QImage::Format_ARGB32_Premultiplied), placed = filled;
    filled.fill(0);
    placed.fill(0);
    {
        QPainter fp(&filled);
        fp.setRenderHint(QPainter::Antialiasing, true);
        // Translating before scaling keeps the offset in device pixels. In the other order the
        // scale would double it to (80.5, 121).
        fp.translate(40.25, 60.5);
        fp.scale(2, 2);
        fp.fillPath(face->GlyphPath(g, 30, QPointF()), QBrush(Qt::black));
        QPainter pp(&placed);
        // The mask goes to a whole pixel, since the fraction (0.25, 0.5) is already worked into
        // it. Its own offset leads from the glyph's origin to the corner of the image.
        pp.drawImage(QPoint(40, 60) + a->offset, a->image);
    }
    int differing = 0, inked = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            differing += twtest::ChannelDifference(filled.pixel(x, y), placed.pixel(x, y)) > 1;
            inked += qAlpha(filled.pixel(x, y)) > 0;
        }
    }
    // Two blank images would also show no difference, so enough inked pixels are required first.
    EXPECT_GT(inked, 500);
    EXPECT_EQ(differing, 0);
}

// A painter that mirrors cannot place masks: the lettering is filled as paths there, and is the
// mirror image of the lettering drawn unmirrored.
TEST(DisplayText, MirroredLetteringIsTheMirrorImage) {
    Canvas plain(320, 80), mirrored(320, 80);
    lodestar::DrawHeadline(plain.painter, QStringLiteral("Zones AVA"), 28, 20.25f, 10.5f, 2000,
                           true);
    // Maps x to 320 - x, so the headline lands on the mirrored columns of a canvas of the same
    // width.
    mirrored.painter.translate(320, 0);
    mirrored.painter.scale(-1, 1);
    lodestar::DrawHeadline(mirrored.painter, QStringLiteral("Zones AVA"), 28, 20.25f, 10.5f, 2000,
                           true);
    plain.Pixel(0, 0);
    mirrored.Pixel(0, 0);
    // Flips the picture back left to right, so that it can be compared with the plain one pixel by
    // pixel.
    const QImage back = mirrored.image.mirrored(true, false);
    int inked = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 320; ++x) inked += qAlpha(plain.image.pixel(x, y)) > 0;
    }
    EXPECT_GT(inked, 2000);
    // Up to a fiftieth of the inked pixels may differ slightly, because filled paths and placed
    // masks smooth their edges differently. No pixel may be off by more than 96.
    EXPECT_LT(DifferingPixels(plain.image, back, 24), inked / 50);
    EXPECT_EQ(DifferingPixels(plain.image, back, 96), 0);
}

TEST(DisplayText, MeasuredBoundsAreThoseOfTheOutline) {
    Canvas c(10, 10);
    for (const float em : {11.0f, 19.0f, 28.5f, 40.0f}) {
        const QString up = lodestar::UpperCaseUnits("Lifetime $6.99 Zenith");
        const QRectF path =
            lodestar::DisplayTextPath(up, em, QRectF(3, 4, 0, 0), lodestar::AlignNear,
                                      lodestar::AlignNear, false)
                .boundingRect();
        // The drawing function gets the text in mixed case and must arrive at the bounds of the
        // capitals, at whole and fractional sizes alike.
        const QRectF measured = lodestar::DrawDisplayText(c.painter, "Lifetime $6.99 Zenith", em, 3,
                                                          4, false, false, 0, 0);
        EXPECT_NEAR(measured.left(), path.left(), 1e-3) << em;
        EXPECT_NEAR(measured.top(), path.top(), 1e-3) << em;
        EXPECT_NEAR(measured.right(), path.right(), 1e-3) << em;
        EXPECT_NEAR(measured.bottom(), path.bottom(), 1e-3) << em;
    }
}

}  // namespace
