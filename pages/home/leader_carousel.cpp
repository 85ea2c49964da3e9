/*
 * Builds leader cards from the players document and animates them on the Home page. CurrentList
 * compares the pinned snapshot with the one its kept list came from and rebuilds on a difference;
 * the card list, the hash and the carousel painter are all served from it. The painter takes the
 * outgoing and incoming card by the indexes in the shared HomeCarousel state and blits their
 * cached pictures at shifted heights. A click uses the incoming index to choose the leaderboard.
 */
#include "pages/home/leader_carousel.h"

#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <map>

#include "pages/home/home_drawing.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/icon_images.h"
#include "window/content/json_text.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/render_cache.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

// The cards and the snapshot they came from, held by reference so that its address can never
// be taken by a newer snapshot while the cards still describe the old one.
struct LeaderList {
    ContentPtr from;
    std::vector<LeaderCard> cards;
    // Goes into the picture keys, so that a card painted from an older document is not shown for a
    // newer one.
    std::string playersHash;
};

LeaderList& List() {
    static LeaderList list;
    return list;
}

QString ValueText(const std::string& board, const Json& player) {
    if (board == "level")
        return QStringLiteral("Level ") + QString::number(player.Get("level").AsInteger(0));
    if (board == "worth") {
        return FormatThousands(player.Get("worth").AsInteger(0)) + QStringLiteral(" zorins");
    }
    if (board == "kills") {
        const std::int64_t kills = player.Get("kills").AsInteger(0);
        return FormatThousands(kills) +
               (kills == 1 ? QStringLiteral(" kill") : QStringLiteral(" kills"));
    }
    // Any key not handled above is treated as the hours board, so a new board needs its own
    // branch.
    return FormatHours(player.Get("hours").number);
}

void Rebuild(LeaderList& list, const ContentPtr& snapshot) {
    struct Board {
        const char* key;
        const char* title;
    };
    static constexpr Board kBoards[] = {{"level", "Highest level"},
                                        {"worth", "Highest net worth"},
                                        {"kills", "Most kills"},
                                        {"hours", "Most hours played"}};
    // Set even if no board yields a card; otherwise an empty list would be rebuilt on every call.
    list.from = snapshot;
    list.cards.clear();
    const int players = int(ContentDoc::Players);
    list.playersHash = HashText(std::string_view(snapshot->raw[std::size_t(players)]));
    const Json& doc = snapshot->docs[std::size_t(players)];
    // The pointers lead into the snapshot, which list.from keeps alive. Entries that are not
    // objects are filed under id 0.
    std::map<std::int64_t, const Json*> byId;
    for (const Json& p : doc.Get("players").items) {
        // A later player with the same id replaces the earlier one.
        byId[p.kind == JsonKind::Object ? p.Get("id").AsInteger(0) : 0] = &p;
    }
    for (const Board& b : kBoards) {
        const Json& board = doc.Get("boards").Get(b.key);
        const Json* first = nullptr;
        // A board can be an array or an object, and its first entry is taken as the leader's id:
        // [7, 3] gives player 7. No sorting is done here, so the document must list the leader
        // first.
        if (board.kind == JsonKind::Array && !board.items.empty()) first = &board.items.front();
        if (board.kind == JsonKind::Object && !board.members.empty()) {
            first = &board.members.front().value;
        }
        if (!first) continue;
        const auto it = byId.find(first->AsInteger(0));
        // A leader missing from the player list costs that board its card, so positions in the
        // list do not always match kBoards.
        if (it == byId.end()) continue;
        const Json& player = *it->second;
        // The values are matched to LeaderCard's fields by position; swapping two of the same type
        // would still compile.
        list.cards.push_back({QString::fromLatin1(b.title),
                              WidenUtf8(player.Get("name").AsString()), ValueText(b.key, player),
                              "nano_" + std::to_string(player.Get("nano").AsInteger(0)), b.key});
    }
}

// The reference stays valid, but the cards behind it are replaced when another snapshot is pinned,
// so copy a card to keep it.
const LeaderList& CurrentList() {
    CurrentContent();  // pins the newest snapshot when nothing is pinned yet
    const ContentPtr& pinned = PinnedContent();
    LeaderList& list = List();
    if (!list.from || list.from != pinned) Rebuild(list, pinned);
    return list;
}

}  // namespace

const std::vector<LeaderCard>& LeaderCards() { return CurrentList().cards; }

const std::string& PlayersHashText() { return CurrentList().playersHash; }

void ReleaseLeaderCards() { List() = LeaderList(); }

QString FormatHours(double hours) {
    std::string digits(32, '\0');
    // to_chars reports an error when the buffer is too short, and the size then doubles from 32.
    // The largest double has 309 digits, so 512 is always enough. The number is rounded: 12.6
    // gives "13 hours".
    for (;;) {
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), hours,
                                     std::chars_format::fixed, 0);
        if (r.ec == std::errc()) {
            digits.resize(std::size_t(r.ptr - digits.data()));
            break;
        }
        digits.resize(digits.size() * 2);
    }
    return QString::fromLatin1(digits) + QStringLiteral(" hours");
}

std::int64_t LeaderLiveValue() {
    const HomeCarousels& c = HomeCarousel;
    const float p = PageFadeProgress();
    // A transition counts through 0 to 59 and a resting card starts at 1000, so the end of a slide
    // always changes the value: card 3 at rest gives 1003.
    if (p >= 1) return std::int64_t(c.leaderSlideIndex) + 1000;
    return std::int64_t(p * 60);
}

const QImage* LeaderCardImage(const std::vector<LeaderCard>& cards, QPainter& g,
                              const std::string& playersHash, const QRectF& D,
                              std::uint64_t index) {
    if (cards.empty()) return nullptr;
    const std::uint64_t i = index % cards.size();
    // Copied so that the painter owns its texts and does not depend on the list.
    const LeaderCard card = cards[std::size_t(i)];
    return GetCachedRender(
        g, "leader|" + std::to_string(i) + "|" + playersHash, D,
        [card](QPainter& p, const QRectF& rect) { DrawLeaderCard(p, card, rect); });
}

void DrawLeaderCarousel(QPainter& g, const QRectF& D) {
    const LeaderList& list = CurrentList();
    if (list.cards.empty()) return;
    const HomeCarousels& c = HomeCarousel;
    const float s = SmoothStep(PageFadeProgress());
    StateGuard guard(g);
    // The cards travel up to 8 above and below D, and the clip keeps them inside it.
    g.setClipRect(D, Qt::IntersectClip);
    // At s = 0.25 the outgoing card is 2 up at alpha 0.75, and the incoming one 6 below its place
    // at 0.25. At s = 1 the outgoing card would be invisible and is skipped.
    if (s < 1) {
        DrawImagePixelAlignedAlpha(
            g, LeaderCardImage(list.cards, g, list.playersHash, D, c.previousLeaderSlideIndex),
            QPointF(D.x(), D.y() - 8 * s), 1 - s);
    }
    DrawImagePixelAlignedAlpha(
        g, LeaderCardImage(list.cards, g, list.playersHash, D, c.leaderSlideIndex),
        QPointF(D.x(), D.y() + 8 * (1 - s)), s);
}

void DrawLeaderCard(QPainter& g, const LeaderCard& card, const QRectF& rect) {
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width());
    const QRectF circle(x + 2, y + 3, 36, 36);
    // The dark disc remains as the backing when the pack has no portrait.
    FillEllipse(g, circle, 0xE5010C1C);
    if (const QImage* portrait = GetIconBitmap(card.imageKey)) {
        // The guard ends the round clip before the ring is drawn, since the ring's pen reaches
        // past the circle.
        StateGuard guard(g);
        QPainterPath clip;
        clip.addEllipse(circle);
        g.setClipPath(clip, Qt::IntersectClip);
        DrawImagePart(g, portrait, circle, QRectF(portrait->rect()));
    }
    {
        StateGuard guard(g);
        g.setPen(MakePen(0xBFFFD65C, 1.5f));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(circle);
    }
    DrawKickerSmall(g, card.title, x + 48, y + 2, Palette.AccentLight);
    // The name's box stops 103 short of the right edge, leaving that space to the right-aligned
    // value; at w = 285 the name has 135.
    DrawTextInRect(g, card.playerName, *TrebuchetFont(14.5f, true),
                   QRectF(x + 47, y + 17, w - 150, 20), Palette.Text, AlignNear, AlignNear, false);
    DrawTextInRect(g, card.valueText, *TrebuchetFont(12.5f, true),
                   QRectF(x + 47, y + 19, w - 47, 18), 0xFFFFF3A6, AlignFar, AlignNear, false);
}

Action OpenLeaderBoard() {
    const std::vector<LeaderCard>& cards = LeaderCards();
    // The idle pre-paint may have pinned a snapshot without cards since the card was painted.
    if (!cards.empty()) {
        // The same modulo as in LeaderCardImage, so the board matches the card on show; during a
        // slide that is the incoming one.
        LeaderboardMetric =
            cards[std::size_t(HomeCarousel.leaderSlideIndex % cards.size())].boardKey;
    }
    SetPage(PageId::Economy);
    return Action::Repaint;
}

}  // namespace lodestar
