/*
 * Paints the mod store page: it joins the sources of the Mods document with the items of the Store
 * document, filters the rows by the view state and draws sidebar, chips, table and, for a selected
 * source, the inspector. The view state is shared: painting reads it, and the click handlers
 * change it and ask for a repaint, which builds the rows anew. Rows hold pointers into the
 * documents and are made for one paint, so click handlers carry ids instead. Page and inspector
 * are drawn as cached blocks, whose keys must name whatever their drawing depends on.
 */
#include "pages/data/mod_store.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>

#include "pages/data/data_drawing.h"
#include "pages/data/item_index.h"
#include "window/content/content.h"
#include "window/content/format.h"
#include "window/content/json_text.h"
#include "window/dropdown.h"
#include "window/hit_layers.h"
#include "window/page_state.h"
#include "window/toolkit/buttons.h"
#include "window/toolkit/chips.h"
#include "window/toolkit/fonts.h"
#include "window/toolkit/painter.h"
#include "window/toolkit/panels.h"
#include "window/toolkit/shapes.h"
#include "window/toolkit/text.h"

namespace lodestar {

namespace {

// One state serves painting and clicks alike, so a change made through this reference shows up in
// the next paint.
ModStoreView& View() { return ModStoreViewState; }

struct Category {
    const char* key;
    const char* name;
    Argb colour;
};
// Also the fallback for categories and states the tables here don't list.
constexpr Argb kOtherColour = 0xFF98B4CF;
// The order is the order of the chips. A category missing here gets no chip of its own, but its
// pills still draw, with a capitalised key and the fallback colour.
constexpr Category kCategories[] = {
    {"npcs", "NPCs", Palette.Pink},     {"graphics", "Graphics", Palette.Accent},
    {"ui", "UI", Palette.Gold},         {"mechanics", "Mechanics", Palette.Green},
    {"sound", "Sound", Palette.Purple}, {"zones", "Zones", kOtherColour},
    {"items", "Items", Palette.Orange}, {"data", "Data", kOtherColour},
    {"tools", "Tools", kOtherColour},
};

// Column starts as fractions of the table width; 0 hides the column.
constexpr float kWide[8] = {0.075f, 0.3f, 0.455f, 0.575f, 0.635f, 0.745f, 0.83f, 0.875f};
// The two zeros hide "Needs" and "Released". The three arrays share one order of eight columns, so
// a column has to be added or moved in all of them.
constexpr float kNarrow[8] = {0.08f, 0.37f, 0.55f, 0, 0.71f, 0.82f, 0.95f, 0};
constexpr const char* kHeaders[8] = {"Name ▲",  "Types", "State", "Needs",
                                     "Systems", "Price", "Level", "Released"};

QString Text(const Json& v) { return WidenUtf8(v.AsString()); }

// total covers every row, while the other counts cover the rows of the chosen patch. Neither the
// search text nor the show filter changes any of them.
struct Counts {
    std::size_t total = 0;
    std::size_t inPatch = 0;
    std::size_t builtIn = 0;
    std::size_t loadable = 0;
    // The transparent comparison lets DrawChips look up a plain C string without building a
    // std::string first.
    std::map<std::string, std::size_t, std::less<>> perCategory;
};

Counts CountRows(const std::vector<ModRow>& rows) {
    Counts c;
    c.total = rows.size();
    for (const ModRow& row : rows) {
        if (!ModPatchSelected(row)) continue;
        ++c.inPatch;
        const std::string state = row.source->Get("state").AsString();
        // Adds 1 when the comparison holds and 0 otherwise; a row in some other state counts in
        // neither.
        c.builtIn += state == "built in";
        c.loadable += state == "loadable";
        // A source with two categories counts under both, so these numbers can add up to more than
        // inPatch.
        for (const Json& cat : row.source->Get("categories").items) ++c.perCategory[cat.AsString()];
    }
    return c;
}

// The running position of the sidebar. Rows, headings and gaps move y down, so their order in
// DrawSidebar is their order on the page.
struct SidebarCursor {
    float x = 22;
    float y = 146;
    float width = 190;
};

// Draws one row at the cursor, registers its click area and moves the cursor by 31, which is the
// row's 28 plus a gap of 3.
void DrawModSidebarRow(QPainter& g, SidebarCursor& cursor, const QString& label, std::size_t count,
                       bool selected, ClickHandler handler, Argb dot) {
    const float x = cursor.x;
    const float y = cursor.y;
    const float w = cursor.width - 20;
    if (selected) FillRoundRectBordered(g, QRectF(x, y, w, 28), 7, 0x23FFE53B, Palette.Gold, 1.5f);
    float lx = x + 10;
    // A colour with zero alpha means no dot. A dot moves the label 15 to the right, and its width
    // shrinks from 124 to 109 so that it still ends before the count pill.
    if (AlphaOf(dot) != 0) {
        FillEllipse(g, QRectF(x + 10, y + 10, 8, 8), dot);
        lx += 15;
    }
    DrawTextInRect(g, label, *TrebuchetFont(13, true), QRectF(lx, y + 5, w - (lx - x) - 36, 18),
                   Palette.Text, AlignNear, AlignNear, false);
    const QRectF pill(x + w - 32, y + 6, 26, 16);
    FillRoundRect(g, pill, 8, selected ? Palette.Gold : 0x21FFFFFF);
    DrawTextInRect(g, QString::number(count), *TrebuchetFont(10.5f, true), pill,
                   selected ? Palette.Navy : Palette.Text, AlignCenter, AlignCenter, false);
    AddHitRegion(QRectF(x, y, w, 28), std::move(handler));
    cursor.y += 31;
}

void DrawHeaderBand(QPainter& g, std::size_t total) {
    const QFont& f13b = *TrebuchetFont(13, true);
    const QFont& f11 = *TrebuchetFont(11, false);
    FillRoundRectBordered(g, QRectF(24, 83, 150, 38), 9, 0x333DE9FF, Palette.Accent, 1.5f);
    DrawTextInRect(g, QStringLiteral("Mod store"), f13b, QRectF(35, 86, 140, 18), Palette.Text,
                   AlignNear, AlignNear, false);
    DrawTextInRect(
        g, FormatCount(total, QStringLiteral("mod and source"), QStringLiteral("mods and sources")),
        f11, QRectF(35, 106, 140, 15), Palette.TextMuted, AlignNear, AlignNear, false);
    FillRoundRectBordered(g, QRectF(180, 83, 150, 38), 9, 0xB203122A, 0x593DE9FF, 1);
    DrawTextInRect(g, QStringLiteral("On the server"), f13b, QRectF(191, 86, 140, 18), Palette.Text,
                   AlignNear, AlignNear, false);
    DrawTextInRect(g, QStringLiteral("installed by the team"), f11, QRectF(191, 106, 140, 15),
                   Palette.TextMuted, AlignNear, AlignNear, false);

    FillRoundRectBordered(g, QRectF(346, 85, 420, 34), 17, 0xE0010A18, Palette.Accent, 1.5f);
    {
        StateGuard guard(g);
        g.setBrush(Qt::NoBrush);
        g.setPen(MakePen(Palette.AccentLight, 2));
        g.drawEllipse(QRectF(360, 95, 11, 11));
        g.drawLine(QPointF(370, 105), QPointF(375, 110));
    }
    // This only shows the text. The bar character appended to a non-empty search is drawn as a
    // caret and is not part of the search.
    const QString& search = View().searchText;
    DrawTextInRect(
        g,
        search.isEmpty() ? QStringLiteral("Search mods, NPCs, sources…") : search + QChar(0x2502),
        *TrebuchetFont(13.5f, false), QRectF(384, 93, 370, 18),
        search.isEmpty() ? Palette.TextMuted : Palette.Text, AlignNear, AlignNear, false);

    FillRoundRectBordered(g, QRectF(1036, 87, 220, 30), 15, 0xCC03122A, 0x723DE9FF, 1);
    FillEllipse(g, QRectF(1048, 97, 10, 10), Palette.Green);
    // Drops the first eight characters of the origin, the length of an https scheme with its colon
    // and slashes, to leave the host.
    DrawTextInRect(g, QStringLiteral("Server · ") + SiteOrigin().mid(8),
                   *TrebuchetFont(12.5f, true), QRectF(1066, 93, 190, 18), Palette.Text, AlignNear,
                   AlignNear, false);
    DrawHRule(g, 14, 132, 1252, Palette.Divider);
}

// The "Show" rows set the show filter and the "Patches" rows set the patch. The two are
// independent, so choosing one keeps the other.
void DrawSidebar(QPainter& g, const Counts& counts, float panelHeight) {
    const ModStoreView& v = View();
    SidebarCursor cursor;
    DrawKickerSmall(g, QStringLiteral("Show"), 26, cursor.y, Palette.AccentLight);
    cursor.y += 20;
    // An empty filter means everything. Its count is inPatch, not total, because the chosen patch
    // still applies.
    DrawModSidebarRow(
        g, cursor, QStringLiteral("Everything"), counts.inPatch, v.showFilter.empty(),
        [] { return ChooseModShowFilter(""); }, 0);
    DrawModSidebarRow(
        g, cursor, QStringLiteral("Built in"), counts.builtIn, v.showFilter == "built in",
        [] { return ChooseModShowFilter("built in"); }, Palette.Gold);
    DrawModSidebarRow(
        g, cursor, QStringLiteral("Ready to load"), counts.loadable, v.showFilter == "loadable",
        [] { return ChooseModShowFilter("loadable"); }, Palette.Accent);
    cursor.y += 10;
    DrawKickerSmall(g, QStringLiteral("Patches"), 26, cursor.y, Palette.AccentLight);
    cursor.y += 20;
    DrawModSidebarRow(
        g, cursor, QStringLiteral("All patches"), counts.total, v.patchId.empty(),
        [] { return ChooseModPatch(""); }, 0);
    // The count is the patch's own number of sources, unaffected by the current filters. The id is
    // copied into the handler since the local string ends with each pass.
    for (const Json& patch : GetContentDoc(ContentDoc::Mods).Get("patches").items) {
        const std::string id = patch.Get("id").AsString();
        DrawModSidebarRow(
            g, cursor, StripEditionPrefix(Text(patch.Get("title"))), patch.Get("sources").Size(),
            v.patchId == id, [id] { return ChooseModPatch(id); }, 0);
    }
    cursor.y += 14;
    // Placed after the last patch row, so the box moves down by 31 with each further patch.
    FillRoundRect(g, QRectF(22, cursor.y, 170, 62), 8, 0x1EB98CFF);
    DrawTextInRect(g, QStringLiteral("Community made mods →"), *TrebuchetFont(12.5f, true),
                   QRectF(32, cursor.y + 8, 160, 18), 0xFFE6D8FF, AlignNear, AlignNear, false);
    DrawWrappedText(g, QStringLiteral("Mods from other modders' own repos."),
                    *TrebuchetFont(11.5f, false), 32, cursor.y + 27, 154, Palette.TextMuted, 0);
    FillRoundRect(g, QRectF(204, 132, 1, 72 + panelHeight - 134), 0, Palette.Divider);
}

// Fills the 120 high band that PaintModStorePage reserves when a patch is chosen: the rule is at
// 254 and the chips start at 266.
void DrawPatchHeader(QPainter& g, const Json& patch, float tableWidth) {
    DrawCachedHeadline(g, StripEditionPrefix(Text(patch.Get("title"))), 20, 220, 146,
                       tableWidth - 32);
    DrawWrappedText(g, Text(patch.Get("description")), *TrebuchetFont(13, false), 220, 176,
                    tableWidth - 32, Palette.TextMuted, 2);
    // Counted from the patch itself, so the search and the show filter leave these pills alone.
    std::size_t builtIn = 0;
    std::size_t loadable = 0;
    for (const Json& source : patch.Get("sources").items) {
        const std::string state = source.Get("state").AsString();
        builtIn += state == "built in";
        loadable += state == "loadable";
    }
    // The second pill starts at 220 when there is no first one, and otherwise 6 after it.
    float x = 220;
    if (builtIn) {
        x += DrawTagPill(g, x, 218, QString::number(builtIn) + QStringLiteral(" built in"),
                         0xFFFFF6C2, Palette.Gold, 10.5f) +
             6;
    }
    if (loadable) {
        DrawTagPill(g, x, 218, QString::number(loadable) + QStringLiteral(" ready to load"),
                    0xFFC9F8FF, Palette.Accent, 10.5f);
    }
    DrawHRule(g, 205, 254, tableWidth - 2, Palette.Divider);
}

// The table head is fixed 100 below top, which leaves room for two lines of chips: 31 for the
// second line, 40 down to the caption and 18 for the caption make 89. A third line would put the
// caption at 102, on top of the table head.
void DrawChips(QPainter& g, const Counts& counts, float top, float tableWidth, std::size_t shown) {
    const ModStoreView& v = View();
    float x = 220;
    float y = top;
    float w = DrawChip(g, x, y, QStringLiteral("Everything  ") + QString::number(counts.inPatch),
                       v.showFilter.empty(), Palette.Accent, false);
    AddHitRegion(QRectF(x, y, w, 25), [] { return ChooseModShowFilter(""); });
    x += w + 6;
    for (const Category& c : kCategories) {
        // A chip's width is not known before it is drawn, so a new line starts when fewer than 110
        // units are left. With the inspector open the limit is 958, and the last place a chip can
        // start is 848.
        if (x + 110 > tableWidth + 194) {
            x = 220;
            y += 31;
        }
        // Categories without rows are absent from the map and count as 0; their chips stay in
        // place and can still be clicked.
        const auto it = counts.perCategory.find(c.key);
        const std::size_t n = it == counts.perCategory.end() ? 0 : it->second;
        w = DrawChip(g, x, y, QString::fromUtf8(c.name) + QStringLiteral("  ") + QString::number(n),
                     v.showFilter == c.key, c.colour, n == 0);
        // Toggles, unlike the "Everything" chip: a second click on the active category clears the
        // filter.
        AddHitRegion(QRectF(x, y, w, 25),
                     [key = std::string(c.key)] { return ToggleModCategory(key); });
        x += w + 6;
    }
    y += 40;
    DrawTextInRect(g,
                   QString::number(shown) + QStringLiteral(" of ") +
                       FormatCount(counts.total, QStringLiteral("mod and source"),
                                   QStringLiteral("mods and sources")),
                   *TrebuchetFont(12.5f, false), QRectF(220, y, 400, 18), Palette.TextMuted,
                   AlignNear, AlignNear, false);
}

// Turns the column fractions into page positions. f must point to eight entries, kWide or kNarrow,
// and a fraction of 0 marks a hidden column.
struct TableColumns {
    float x0;
    float width;
    const float* f;
    float X(int c) const { return x0 + width * f[c]; }
    bool Visible(int c) const { return f[c] > 0; }
    // Finds where a cell must end. Hidden columns are skipped so that the one before them gets
    // their room: in the narrow layout Next(2) is X(4) = 205 + 0.71 x 762 = 746.02. After the last
    // visible column it is the table's right edge.
    float Next(int c) const {
        for (int n = c + 1; n < 8; ++n) {
            if (Visible(n)) return X(n);
        }
        return x0 + width;
    }
};

void DrawTableRowCells(QPainter& g, const TableColumns& cols, const ModRow& row, std::size_t i,
                       float y) {
    const Json& source = *row.source;
    const float x0 = cols.x0;
    const float w = cols.width;
    // The highlight of the selected row replaces the stripe instead of lying on top of it.
    if (ModRowSelected(row)) {
        FillRoundRect(g, QRectF(x0, y, w, 46), 0, 0x233DE9FF);
    } else if (i % 2 == 1) {
        FillRoundRect(g, QRectF(x0, y, w, 46), 0, 0x06FFFFFF);
    }
    DrawHRule(g, x0, y + 45, w, Palette.Divider);

    const QRectF tile(215, y + 8, 44, 30);
    DrawBannerButton(g, tile, 6, QString(), 8);
    const Json& categories = source.Get("categories");
    QString tileLabel =
        categories.Size() > 0 ? ModCategoryName(categories.At(0).AsString()) : QString();
    // Without a category name the tile shows the source's state, as the inspector's banner does.
    if (tileLabel.isEmpty()) tileLabel = Text(source.Get("state"));
    DrawTextInRect(g, ToUpperWide(tileLabel), *TrebuchetFont(7.5f, true), tile, 0xFFBEF4FF,
                   AlignCenter, AlignCenter, false);
    StrokeRoundedRect(g, tile, 6, 0x663DE9FF, 1);

    const QFont& f125 = *TrebuchetFont(12.5f, false);
    DrawTextInRect(g, Text(source.Get("title")), *TrebuchetFont(13.5f, true),
                   QRectF(cols.X(0), y + 14, cols.Next(0) - cols.X(0) - 8, 18), Palette.Text,
                   AlignNear, AlignNear, false);
    float pen = cols.X(1);
    const QFont& pillFont = *TrebuchetFont(9.5f, true);
    for (const Json& cat : categories.items) {
        const QString name = ModCategoryName(cat.AsString());
        // Tests the fit before drawing, with the pill's own size, capitals and 14 of padding. The
        // first pill that would come within 8 of the next column is replaced by a single "+",
        // however many are left out.
        if (pen + MeasureTextWidth(ToUpperWide(name), pillFont) + 14 > cols.Next(1) - 8) {
            DrawTextInRect(g, QStringLiteral("+"), *TrebuchetFont(12, true),
                           QRectF(pen, y + 13, 20, 18), Palette.TextMuted, AlignNear, AlignNear,
                           false);
            break;
        }
        pen +=
            DrawPill(g, pen, y + 14, name, ModCategoryColour(cat.AsString()), Palette.Navy, 9.5f) +
            4;
    }
    DrawModStateBadge(g, cols.X(2), y + 13, source.Get("state").AsString());
    // X(3) has no meaning in the narrow layout, where this fraction is 0, so the cell must be
    // skipped rather than drawn at the table's left edge.
    if (cols.Visible(3)) {
        QStringList needs;
        for (const Json& r : source.Get("mod").Get("requires").items) needs << Text(r);
        DrawTextInRect(g, needs.isEmpty() ? QStringLiteral("–") : needs.join(QStringLiteral(", ")),
                       f125, QRectF(cols.X(3), y + 15, cols.Next(3) - cols.X(3) - 6, 18),
                       Palette.TextMuted, AlignNear, AlignNear, false);
    }
    DrawTextInRect(g, FormatModSystems(source), f125,
                   QRectF(cols.X(4), y + 15, cols.Next(4) - cols.X(4) - 6, 18), Palette.TextMuted,
                   AlignNear, AlignNear, false);
    // storeItem is null for a source no store item refers to; price, level and release date then
    // show dashes.
    if (row.storeItem) {
        // Store prices are US cents, shown as dollars as on every other page.
        DrawTextInRect(g, FormatDollarPrice(row.storeItem->Get("price").AsInteger(0)),
                       *TrebuchetFont(12.5f, true),
                       QRectF(cols.X(5), y + 15, cols.Next(5) - cols.X(5) - 6, 18), 0xFFFFF3A6,
                       AlignNear, AlignNear, false);
        DrawTextInRect(g, QString::number(row.storeItem->Get("level").AsInteger(1)), f125,
                       QRectF(cols.X(6), y + 15, 40, 18), Palette.Text, AlignNear, AlignNear,
                       false);
    } else {
        DrawTextInRect(g, QStringLiteral("–"), f125, QRectF(cols.X(5), y + 15, 60, 18),
                       Palette.TextMuted, AlignNear, AlignNear, false);
        DrawTextInRect(g, QStringLiteral("–"), f125, QRectF(cols.X(6), y + 15, 40, 18),
                       Palette.TextMuted, AlignNear, AlignNear, false);
    }
    if (cols.Visible(7)) {
        const QRectF r(cols.X(7), y + 15, x0 + w - cols.X(7), 18);
        if (row.storeItem) {
            DrawTextInRect(g, Text(row.storeItem->Get("released")), f125, r, Palette.Text,
                           AlignNear, AlignNear, false);
        } else {
            DrawTextInRect(g, QStringLiteral("–"), f125, r, Palette.TextMuted, AlignNear, AlignNear,
                           false);
        }
    }
}

void DrawTableRow(QPainter& g, const TableColumns& cols, const ModRow& row, std::size_t i,
                  float y) {
    const QRectF rect(cols.x0, y, cols.width, 46);
    if (Shows(g, rect)) DrawTableRowCells(g, cols, row, i, y);
    // Registered outside the visibility test, so the row can be clicked even when this render did
    // not draw it. The ids are copied as strings because the rows last for just one paint.
    AddHitRegion(rect, [patch = row.patch->Get("id").AsString(),
                        id = row.source->Get("id").AsString()] {
        return ToggleModSource(patch, id);
    });
}

}  // namespace

// Joins the two documents on "patch id/source id", the form the store items use in "source". A
// source without a store item still gets a row. The rows point into the documents and must not be
// kept once these change.
std::vector<ModRow> BuildModRows() {
    std::map<std::string, const Json*, std::less<>> bySource;
    for (const Json& item : GetContentDoc(ContentDoc::Store).Get("items").items) {
        bySource[item.Get("source").AsString()] = &item;  // a later item replaces an earlier one
    }
    std::vector<ModRow> rows;
    for (const Json& patch : GetContentDoc(ContentDoc::Mods).Get("patches").items) {
        const std::string patchId = patch.Get("id").AsString();
        for (const Json& source : patch.Get("sources").items) {
            const auto it = bySource.find(patchId + "/" + source.Get("id").AsString());
            rows.push_back({&source, &patch, it == bySource.end() ? nullptr : it->second});
        }
    }
    // Being stable, the sort leaves sources with equal titles in document order.
    std::stable_sort(rows.begin(), rows.end(), ModTitleLess);
    return rows;
}

// An empty patch id selects every patch. An id no patch has selects nothing, and the table is then
// empty.
bool ModPatchSelected(const ModRow& row) {
    return View().patchId.empty() || row.patch->Get("id").AsString() == View().patchId;
}

// upperSearch must already be in capitals, as the row's text is converted before comparing. The
// caller converts it once for all rows.
bool ModMatchesFilter(const ModRow& row, const QString& upperSearch) {
    if (!ModPatchSelected(row)) return false;
    const std::string& filter = View().showFilter;
    const Json& source = *row.source;
    // One string holds either a state or a category key. These two values are tested first and are
    // therefore never treated as categories.
    if (filter == "built in" || filter == "loadable") {
        if (source.Get("state").AsString() != filter) return false;
    } else if (!filter.empty()) {
        const auto& cats = source.Get("categories").items;
        if (std::none_of(cats.begin(), cats.end(),
                         [&](const Json& c) { return c.AsString() == filter; })) {
            return false;
        }
    }
    if (upperSearch.isEmpty()) return true;
    // The search covers the title, the full patch title with its prefix, and the description. The
    // spaces keep a match from running across the end of one part into the next.
    const QString text = Text(source.Get("title")) + QLatin1Char(' ') +
                         Text(row.patch->Get("title")) + QLatin1Char(' ') +
                         Text(source.Get("mod").Get("description"));
    return ToUpperWide(text).contains(upperSearch);
}

bool ModTitleLess(const ModRow& a, const ModRow& b) {
    return ByteOrderLess(a.source->Get("title").AsString(), b.source->Get("title").AsString());
}

// Both ids must match, since a source is identified by its patch and its own id together. An empty
// selection matches no row, not even one with an empty id.
bool ModRowSelected(const ModRow& row) {
    const ModStoreView& v = View();
    return !v.selectedSourceId.empty() && row.source->Get("id").AsString() == v.selectedSourceId &&
           row.patch->Get("id").AsString() == v.selectedPatchId;
}

QString ModCategoryName(std::string_view key) {
    for (const Category& c : kCategories) {
        if (key == c.key) return QString::fromUtf8(c.name);
    }
    // A key outside the table is shown as it is with a capital first letter, so new categories in
    // the document appear without a change here.
    return CapitalizeFirst(WidenUtf8(key));
}

Argb ModCategoryColour(std::string_view key) {
    for (const Category& c : kCategories) {
        if (key == c.key) return c.colour;
    }
    return kOtherColour;
}

// Known states get a label and colours of their own; any other state is shown by its own text in
// grey tones. The width of the pill is returned.
float DrawModStateBadge(QPainter& g, float x, float y, std::string_view state) {
    struct Badge {
        const char* state;
        const char* label;
        Argb top;
        Argb bottom;
    };
    static constexpr Badge kBadges[] = {
        {"built in", "Built in", 0xFFFFF6C2, Palette.Gold},
        {"loadable", "Ready to load", 0xFFC9F8FF, Palette.Accent},
        {"installed", "Installed", 0xFFC9FF8F, Palette.Green},
        {"preview", "Preview", 0xFFE8D6FF, Palette.Purple},
    };
    for (const Badge& b : kBadges) {
        if (state == b.state)
            return DrawTagPill(g, x, y, QString::fromUtf8(b.label), b.top, b.bottom, 10.5f);
    }
    return DrawTagPill(g, x, y, WidenUtf8(state), 0xFFE2ECF5, kOtherColour, 10.5f);
}

// Shortens the known system names to fit the column and passes others through: "Game server" and
// "Classic client" become "Server · Classic". An empty list gives a dash.
QString FormatModSystems(const Json& source) {
    static const std::map<std::string, QString, std::less<>> shortNames = {
        {"Game server", "Server"},       {"Classic client", "Classic"},
        {"Lodestar client", "Lodestar"}, {"Rebuilt game files", "Rebuilt files"},
        {"Other clients", "Others"},
    };
    QStringList parts;
    for (const Json& s : source.Get("systems").items) {
        const std::string name = s.AsString();
        const auto it = shortNames.find(name);
        parts << (it != shortNames.end() ? it->second : WidenUtf8(name));
    }
    return parts.isEmpty() ? QStringLiteral("–") : parts.join(QStringLiteral(" · "));
}

// Removes the prefix at the start of the text and nowhere else, so "Lodestar: Zones" becomes
// "Zones".
QString StripEditionPrefix(const QString& text) {
    static const QString prefix = QStringLiteral("Lodestar: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

Action ChooseModShowFilter(const std::string& filter) {
    View().showFilter = filter;
    return Action::Repaint;
}

Action ToggleModCategory(const std::string& key) {
    // Replaces whatever filter was set, including a state such as "loadable", because both share
    // one field.
    View().showFilter = View().showFilter == key ? std::string() : key;
    return Action::Repaint;
}

// Leaves the selected source alone, so the inspector stays open even when its row is not in the
// new patch.
Action ChooseModPatch(const std::string& patchId) {
    View().patchId = patchId;
    return Action::Repaint;
}

Action ToggleModSource(const std::string& patchId, const std::string& sourceId) {
    ModStoreView& v = View();
    // A click on the selected row closes the inspector, while a click on another row switches to
    // it directly.
    if (!v.selectedSourceId.empty() && v.selectedSourceId == sourceId &&
        v.selectedPatchId == patchId) {
        return CloseModInspector();
    }
    v.selectedSourceId = sourceId;
    v.selectedPatchId = patchId;
    return Action::Repaint;
}

// Both ids are cleared together, as they only identify a source as a pair.
Action CloseModInspector() {
    View().selectedSourceId.clear();
    View().selectedPatchId.clear();
    return Action::Repaint;
}

// Paints the page and returns its height. The steps depend on each other: the rows come first,
// then the selection, which sets the table width, then the panel height, which goes into the
// inspector's cache key.
float PaintModStorePage(QPainter& g) {
    ModStoreView& v = View();
    const std::vector<ModRow> rows = BuildModRows();
    const QString upperSearch = ToUpperWide(v.searchText);
    std::vector<const ModRow*> shown;
    for (const ModRow& row : rows) {
        if (ModMatchesFilter(row, upperSearch)) shown.push_back(&row);
    }
    const ModRow* selected = nullptr;
    // Searches all rows, not just those shown, so typing in the search field doesn't close the
    // inspector.
    for (const ModRow& row : rows) {
        if (ModRowSelected(row)) selected = &row;
    }
    // Ids that no longer name a row are dropped here, before the cache key is built from them;
    // otherwise the key would carry a selection that isn't drawn.
    if (!selected) {
        v.selectedSourceId.clear();
        v.selectedPatchId.clear();
    }
    // The inspector takes 300 from the table, which leaves 764 of 1064.
    const float inspector = selected ? 300 : 0;
    const float tableWidth = 1064 - inspector;
    const Json* patch = nullptr;
    for (const Json& p : GetContentDoc(ContentDoc::Mods).Get("patches").items) {
        if (!v.patchId.empty() && p.Get("id").AsString() == v.patchId) patch = &p;
    }
    // The same amount is added to the chips, the table top and the panel height, so everything
    // below the patch header moves down together.
    const float patchHeight = patch ? 120 : 0;
    // The 380 minimum holds up to seven rows (7 x 46 + 40 = 362). Ten rows give 500 + 180 = 680,
    // or 800 with a patch header.
    const float panelHeight = std::max(380.0f, 46 * float(shown.size()) + 40) + patchHeight + 180;

    // The page shows the documents and the view state; the key names both.
    const std::string key = "mods|" + std::to_string(ContentGeneration()) + "|" +
                            v.searchText.toStdString() + "|" + v.showFilter + "|" + v.patchId +
                            "|" + v.selectedPatchId + "/" + v.selectedSourceId;
    // The block holds the panel too, with room for its glow.
    DrawCachedBlock(g, key, QRectF(0, 60, 1280, panelHeight + 24), [&](QPainter& p) {
        // Whatever is drawn in here must follow from the values named in the key. A new input that
        // is left out of it would let an old picture be shown.
        DrawPagePanel(p, QRectF(12, 72, 1256, panelHeight), 14, true);
        const Counts counts = CountRows(rows);
        DrawHeaderBand(p, counts.total);
        DrawSidebar(p, counts, panelHeight);
        if (patch) DrawPatchHeader(p, *patch, tableWidth);
        DrawChips(p, counts, 146 + patchHeight, tableWidth, shown.size());

        // The table is 1062 wide alone and 762 beside the inspector, so the 900 limit picks the
        // narrow columns exactly when the inspector is open.
        const TableColumns cols{205, tableWidth - 2, tableWidth - 2 < 900 ? kNarrow : kWide};
        const float top = 246 + patchHeight;
        FillRoundRect(p, QRectF(cols.x0, top, cols.width, 32), 0, 0xE5082852);
        DrawHRule(p, cols.x0, top + 31, cols.width, 0x663DE9FF);
        for (int c = 0; c < 8; ++c) {
            if (!cols.Visible(c)) continue;
            DrawKickerSmall(p, QString::fromUtf8(kHeaders[c]), cols.X(c), top + 10,
                            c == 0 ? Palette.Gold : Palette.AccentLight);
        }
        if (shown.empty()) {
            DrawTextInRect(p, QStringLiteral("No mods match. Clear the search or pick Everything."),
                           *TrebuchetFont(13.5f, false), QRectF(cols.x0 + 16, top + 48, 600, 20),
                           Palette.TextMuted, AlignNear, AlignNear, false);
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Rows start below the 32 high head and are 46 apart, the same 46 that panelHeight
            // multiplies by the number of shown rows.
            DrawTableRow(p, cols, *shown[i], i, top + 32 + 46 * float(i));
        }
    });
    if (selected) {
        // The column is not clipped to the panel: its block reaches well below it.
        const float x = tableWidth + 204;
        // panelHeight is in the key because a search can change it while the selection stays the
        // same, and the column's background depends on it. The table width needs no place there,
        // being 764 whenever a source is selected.
        DrawCachedBlock(
            g,
            "mods-inspector|" + std::to_string(ContentGeneration()) + "|" + v.selectedPatchId +
                "/" + v.selectedSourceId + "|" + std::to_string(panelHeight),
            QRectF(x - 1, 132, 1280 - x + 1, std::max(72 + panelHeight - 134, 1400.0f)),
            [&](QPainter& p) { PaintModInspector(p, *selected, tableWidth, panelHeight); });
    }
    // The panel starts at 72, so this is its bottom edge plus a margin of 16. An inspector text
    // that runs below the panel does not add to it.
    return 72 + panelHeight + 16;
}

}  // namespace lodestar
