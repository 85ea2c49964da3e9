/*
 * Lays out one place card from top to bottom on a running y, and paints it only when draw is set.
 * Each block adds the same height to y in both modes, so a measuring pass and a drawing pass
 * return the same number. DrawPlaceCard handles the headline, level pill and description itself,
 * then hands its position to a PlaceSectionCursor that the sections below share and advance in
 * turn. A section with nothing to show leaves the cursor where it is, so the next one closes up.
 */
#include "pages/home/place_card.h"

#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/palette.h"
#include "window/toolkit/text.h"

namespace lodestar {
namespace {

// Width of the label column: every section's content starts this far right of the card's x.
constexpr float kLabelColumn = 92;
// At most this many people or enemies get a chip; the rest are counted in "and N more".
constexpr std::uint64_t kMaxChips = 6;

// Nine entries give 3. The comparison has to come first: the arithmetic is unsigned, so 4 - 6
// would wrap round to a huge count.
std::uint64_t MoreThanShown(const Json& list) {
    return list.Size() > kMaxChips ? list.Size() - kMaxChips : 0;
}

// A list key of a place: its elements when it is an Array, else none.
const Json& ListOf(const Json& value) {
    // Static because a reference to it is returned and must outlive the call. In the other case
    // the reference is to value itself and lasts only as long as that does.
    static const Json kNone;
    return value.kind == JsonKind::Array ? value : kNone;
}

// The "count" of a list entry: no count unless it is a Number.
std::int64_t EntryCount(const Json& entry) { return entry.Get("count").AsInteger(0); }

QString EntryName(const Json& entry) { return WidenUtf8(entry.Get("name").AsString()); }

// "Anvil ×4 · Upgrade bench · Lamp post".
QString ServicesLine(const Json& services) {
    QString line;
    // The separator goes in front of an entry once the line holds text, so none leads or trails. A
    // count is written only above 1: an entry without a count (0) and one with a count of 1 both
    // read as the bare name.
    for (const Json& service : services.items) {
        if (!line.isEmpty()) line += QStringLiteral(" · ");
        line += EntryName(service);
        const std::int64_t count = EntryCount(service);
        if (count > 1) line += QStringLiteral(" ×") + QString::number(count);
    }
    return line;
}

}  // namespace

// [25, 25] gives "Level 25" and [25, 36] gives "Levels 25–36"; 0x2013 is the en dash. Elements
// after the second are ignored.
QString FormatLevelRange(const Json& levels) {
    if (levels.Size() < 2) return {};
    const std::int64_t low = levels.At(0).AsInteger(0);
    const std::int64_t high = levels.At(1).AsInteger(0);
    if (low == high) return QStringLiteral("Level ") + QString::number(low);
    return QStringLiteral("Levels ") + QString::number(low) + QChar(0x2013) + QString::number(high);
}

// The chip flow is called in both modes because its return value is the section's height;
// cursor.draw tells it whether to paint. Without chips the early return leaves cursor.y untouched,
// whatever moreCount says.
void DrawPlaceListSection(PlaceSectionCursor& cursor, const QString& title,
                          const std::vector<RewardChipItem>& chips, std::uint64_t moreCount) {
    if (chips.empty()) return;
    if (cursor.draw) DrawKickerSmall(cursor.g, title, cursor.x, cursor.y + 6, Palette.AccentLight);
    const float flow =
        DrawRewardChipFlow(cursor.g, cursor.x + kLabelColumn, cursor.y, cursor.width - kLabelColumn,
                           chips, moreCount, cursor.draw);
    cursor.y += flow + 7;
}

float DrawPlaceCard(PlaceCardContext& context, const Json& place, float x, float y, float width,
                    bool draw) {
    QPainter& g = context.g;
    float cy = y;
    cy += DrawHeadline(g, WidenUtf8(place.Get("name").AsString()), 19, x, cy, width, draw) + 2;

    // The pill's room stays whether or not there is a pill, so cards line up.
    const Json& levels = place.Get("levels");
    // Only a value of exactly two elements gets a pill. Whether it is painted has no effect on the
    // height, since the step below is fixed.
    if (draw && levels.Size() == 2) {
        DrawTagPill(g, x, cy, FormatLevelRange(levels), MakeArgb(255, 246, 194, 1), Palette.Gold,
                    10.5f);
    }
    cy += 26;

    const QString about = WidenUtf8(place.Get("about").AsString());
    const QFont& aboutFont = *TrebuchetFont(13.5f, false);
    // Without a line limit the drawn height is the measured one.
    const float aboutHeight =
        draw ? DrawWrappedText(g, about, aboutFont, x, cy, width, MakeArgb(214, 236, 250, 1), 0)
             : MeasureTextHeight(about, aboutFont, width);
    cy += aboutHeight + 10;

    // From here on cursor.y is the card's position and cy is no longer used. The fields are filled
    // in declaration order, so reordering the struct would break this line.
    PlaceSectionCursor cursor{draw, g, x, cy, width};

    const Json& people = ListOf(place.Get("people"));
    std::vector<RewardChipItem> chips;
    // With 8 people the loop stops after 6 chips and MoreThanShown supplies the remaining 2.
    for (std::uint64_t i = 0; i < people.Size() && chips.size() < kMaxChips; ++i) {
        const Json& person = people.At(i);
        chips.push_back({context.personIcons[person.Get("name").AsString()], EntryCount(person),
                         EntryName(person)});
    }
    DrawPlaceListSection(cursor, QStringLiteral("You meet"), chips, MoreThanShown(people));

    const Json& enemies = ListOf(place.Get("enemies"));
    // The same vector serves all three chip sections, so it has to be emptied before each refill
    // or the people would show up again as enemies.
    chips.clear();
    for (std::uint64_t i = 0; i < enemies.Size() && chips.size() < kMaxChips; ++i) {
        const Json& enemy = enemies.At(i);
        chips.push_back({enemy.Get("icon").AsString(), EntryCount(enemy), EntryName(enemy)});
    }
    DrawPlaceListSection(cursor, QStringLiteral("Enemies"), chips, MoreThanShown(enemies));

    const std::int64_t missions = place.Get("missions").AsInteger(0);
    if (missions != 0) {
        if (draw) {
            DrawKickerSmall(g, QStringLiteral("Missions"), x, cursor.y + 3, Palette.AccentLight);
            DrawTextInRect(g, FormatThousands(missions) + QStringLiteral(" start here"),
                           *TrebuchetFont(13, true), QRectF(x + kLabelColumn, cursor.y, 300, 20),
                           Palette.Text, AlignNear, AlignNear, false);
        }
        cursor.y += 26;
    }

    const Json& eggs = ListOf(place.Get("eggs"));
    chips.clear();
    // These are listed without a limit and carry no icon, which is why the section is told that 0
    // more remain.
    for (const Json& egg : eggs.items)
        chips.push_back({std::string(), EntryCount(egg), EntryName(egg)});
    DrawPlaceListSection(cursor, QStringLiteral("O.R.B.s"), chips, 0);

    const QString services = ServicesLine(ListOf(place.Get("services")));
    if (!services.isEmpty()) {
        if (draw)
            DrawKickerSmall(g, QStringLiteral("Services"), x, cursor.y + 3, Palette.AccentLight);
        const QFont& font = *TrebuchetFont(13, false);
        const float lineWidth = width - kLabelColumn;
        // Measured in both modes, because the wrapped height decides the step to the end of the
        // card as well as the text rectangle.
        const float lh = MeasureTextHeight(services, font, lineWidth);
        if (draw && lh > 0) {
            DrawStringInRect(g, services, font,
                             QRectF(x + kLabelColumn, cursor.y, lineWidth, lh + 2), Palette.Text,
                             StringLayout{AlignNear, AlignNear, Trimming::Word, false});
        }
        cursor.y += lh + 6;
    }
    // The height includes the gap after the last block: 7 after chips, 6 after services, or the 10
    // after the description if no section follows.
    return cursor.y - y;
}

}  // namespace lodestar
