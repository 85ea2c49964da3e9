// Where the built-in content documents name pictures of the icon pack, and what kind of
// picture each place asks for. The pack generator draws one image per name found here and the
// content tests check the built pack against the same list, so a document edit that names a new
// picture cannot ship without it.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace iconpack {

// The look and size an image is drawn with; each kind matches where the pages draw it.
enum class IconKind {
    Site,      // fixed artwork of the Home page (its own size, see the generator)
    Item,      // 128 x 128 item icon with transparency (economy rows, rewards, loot, tiles)
    Picture,   // 512 x 512 shop picture with transparency, shown centred on a banner
    Poster,    // 640 x 360 video poster, cover-fitted
    Perk,      // 448 x 252 perk picture, cover-fitted
    Portrait,  // 128 x 128 player portrait ("nano_" + number), clipped to a circle
    Guild,     // 64 x 64 guild logo ("guild_" + logo)
    Person,    // 64 x 64 portrait of a character met in a place
    Enemy,     // 64 x 64 enemy head
};

// The icon name of a reference: the text after the last "%23", else after the last "#".
inline QByteArray IconNameFromRef(const QByteArray& ref) {
    if (ref.size() >= 3) {
        const qsizetype at = ref.lastIndexOf("%23");
        if (at >= 0) return ref.mid(at + 3);
    }
    if (!ref.isEmpty()) {
        const qsizetype at = ref.lastIndexOf('#');
        if (at >= 0) return ref.mid(at + 1);
    }
    return ref;
}

// Integer of a JSON number rounded half away from zero, as the pages read portrait numbers.
inline long long RoundedInteger(const QJsonValue& v) {
    const double d = v.toDouble();
    return static_cast<long long>(d < 0 ? d - 0.5 : d + 0.5);
}

// Document file name -> parsed root object; missing documents are simply absent.
using ContentDocs = std::map<QString, QJsonObject>;

// Calls found(name, kind, slot) for every icon that the documents name, in document order (a
// name may come more than once). slot is the game slot of a shop picture's item ("hat", ...)
// when the document gives one, so the picture can show that kind of thing; else empty.
inline void ForEachIconRef(
    const ContentDocs& docs,
    const std::function<void(const QByteArray&, IconKind, const QByteArray&)>& found) {
    auto doc = [&](const char* name) {
        auto it = docs.find(QString::fromLatin1(name));
        return it == docs.end() ? QJsonObject() : it->second;
    };
    auto ref = [&](const QJsonValue& v, IconKind kind, const QByteArray& slot = QByteArray()) {
        if (v.isString() && !v.toString().isEmpty())
            found(IconNameFromRef(v.toString().toUtf8()), kind, slot);
    };
    const QJsonObject zenith = doc("zenith.json");
    for (const QJsonValue& v : zenith["videos"].toArray()) ref(v["poster"], IconKind::Poster);
    for (const QJsonValue& g : zenith["groups"].toArray())
        for (const QJsonValue& p : g["perks"].toArray()) ref(p["image"], IconKind::Perk);

    for (const QJsonValue& it : doc("store.json")["items"].toArray()) {
        const QByteArray slot = it["gameItem"]["slot"].toString().toUtf8();
        ref(it["picture"], IconKind::Picture, slot == "general" ? QByteArray() : slot);
        ref(it["gameItem"]["icon"], IconKind::Item);
    }
    for (const QJsonValue& t : doc("battle-pass.json")["tiers"].toArray())
        ref(t["reward"]["icon"], IconKind::Item);

    const QJsonObject showcase = doc("showcase-emberreach.json");
    for (const QJsonValue& p : showcase["people"].toArray()) ref(p["icon"], IconKind::Person);
    for (const QJsonValue& pl : showcase["places"].toArray())
        for (const QJsonValue& e : pl["enemies"].toArray()) ref(e["icon"], IconKind::Enemy);
    for (const QJsonValue& l : showcase["loot"].toArray()) ref(l["icon"], IconKind::Item);

    for (const QJsonValue& it : doc("economy.json")["items"].toArray())
        ref(it["icon"], IconKind::Item);

    const QJsonObject players = doc("players.json");
    for (const QJsonValue& p : players["players"].toArray())
        found("nano_" + QByteArray::number(RoundedInteger(p["nano"])), IconKind::Portrait, {});
    for (const QJsonValue& g : players["guilds"].toArray())
        if (g["logo"].isString())
            found("guild_" + g["logo"].toString().toUtf8(), IconKind::Guild, {});
}

// The Home page's fixed artwork: name, width, height. The page's source rectangles assume these
// sizes.
struct SiteImage {
    const char* name;
    int width;
    int height;
};
inline constexpr SiteImage kSiteImages[] = {
    {"site_bg_homepage", 1224, 847},
    {"site_bg_nav_nonmember", 313, 1600},
    {"site_btn_home_playnow_sprite", 307, 124},
    {"site_playnow", 307, 62},
    {"site_btn_home_myacct_off", 266, 28},
    {"site_btn_home_details_off", 266, 28},
    {"site_btn_home_wiki_off", 266, 28},
    {"site_btn_home_community_off", 266, 28},
    {"site_btn_home_support_off", 266, 28},
    {"site_bg_home_newtoff2", 312, 242},
    {"site_btn_b3_whatis_sprites", 160, 68},
    {"site_btn_b3_guide_sprites", 160, 68},
    {"site_btn_b3_gamehelp_sprites", 160, 68},
    {"site_a1_nanos", 1240, 468},
    {"site_a1_slide2", 1240, 468},
    {"site_a1_slide3", 1240, 468},
};

// Pixel size of each kind other than Site.
inline void KindSize(IconKind kind, int* w, int* h) {
    switch (kind) {
        case IconKind::Picture:
            *w = *h = 512;
            return;
        case IconKind::Poster:
            *w = 640;
            *h = 360;
            return;
        case IconKind::Perk:
            *w = 448;
            *h = 252;
            return;
        case IconKind::Guild:
        case IconKind::Person:
        case IconKind::Enemy:
            *w = *h = 64;
            return;
        default:
            *w = *h = 128;
            return;
    }
}

}  // namespace iconpack
