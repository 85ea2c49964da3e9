// The mod store page: every mod source of the mods document by patch, with a Show filter, a
// patch choice, a text search, a table sorted by title and the inspector of one source.
// Everything is rebuilt on every paint from ModStoreViewState and the pinned snapshot.
//
// Index:
//   ModRow, BuildModRows, ModMatchesFilter, ModPatchSelected, ModTitleLess   the rows
//   ModCategoryName, ModCategoryColour, DrawModStateBadge, FormatModSystems,
//   StripEditionPrefix                       shared with the inspector
//   PaintModStorePage, PaintModInspector     the page and its right-hand column
#pragma once

#include <QPainter>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "window/content/json.h"
#include "window/toolkit/action.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// One source of a patch with the Store item that sells it (or none).
struct ModRow {
    const Json* source = nullptr;
    const Json* patch = nullptr;
    const Json* storeItem = nullptr;
};

// Every source of every patch, sorted by title in byte order.
std::vector<ModRow> BuildModRows();
// The chosen patch (or every patch) holds the row.
bool ModPatchSelected(const ModRow& row);
// The row passes the patch, the Show filter and the search (upper-cased already).
bool ModMatchesFilter(const ModRow& row, const QString& upperSearch);
bool ModTitleLess(const ModRow& a, const ModRow& b);
// The row is the selected one: its patch and source ids are the selection's.
bool ModRowSelected(const ModRow& row);

QString ModCategoryName(std::string_view key);
Argb ModCategoryColour(std::string_view key);
// The source's state as a tag pill at (x, y); returns its width.
float DrawModStateBadge(QPainter& g, float x, float y, std::string_view state);
// "Server · Lodestar" from the source's "systems"; "–" when there are none.
QString FormatModSystems(const Json& source);
// The text without a leading "Lodestar: ".
QString StripEditionPrefix(const QString& text);

// Click bodies; each returns Repaint.
Action ChooseModShowFilter(const std::string& filter);
Action ToggleModCategory(const std::string& key);
Action ChooseModPatch(const std::string& patchId);
Action ToggleModSource(const std::string& patchId, const std::string& sourceId);
Action CloseModInspector();

// Paints the page; returns its content height.
float PaintModStorePage(QPainter& g);
// The inspector of the selected row, beside a table tableWidth wide on a panel panelHeight high.
void PaintModInspector(QPainter& g, const ModRow& row, float tableWidth, float panelHeight);

}  // namespace lodestar
