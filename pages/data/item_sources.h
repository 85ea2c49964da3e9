// The source sections of the economy item window: one section per way of getting the item
// (drops, C.A.S.K.s, vendors, missions, other ways), each a heading and rows of cells built from
// the item-sources document's compact entries. Window coordinates; window thread only.
//
// Index:
//   Cell, CellBuilder, SourceRowPainter      a row's texts and its extra drawing
//   SourceSectionLayout, SectionHeight       rows per kind and the cursor the sections advance
//   DrawItemSourceSection                    one section
//   Build*Cells, DrawCrateCellIcon, DrawOtherWayStar   the kinds' builders and row painters
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "window/content/json.h"
#include "window/toolkit/palette.h"

namespace lodestar {

// One text of a row: offset from the row's left edge, width, text, colour, weight.
struct Cell {
    float x = 0;
    float width = 0;
    QString text;
    Argb colour = 0;
    bool bold = false;
};
// Turns one compact entry into its row's cells.
using CellBuilder = std::function<std::vector<Cell>(const Json& entry)>;
// Draws extras over a row (entry, row rectangle); may be empty.
using SourceRowPainter = std::function<void(QPainter& g, const Json& entry, const QRectF& row)>;

struct SourceSectionLayout {
    std::array<std::uint64_t, 5> shown{};  // rows drawn per kind
    std::array<std::uint64_t, 5> total{};  // entries known per kind
    const Json* sources = nullptr;         // the item's sources entry (or the null value)
    float x = 420;
    float y = 0;  // the cursor, advanced by each section
    float width = 762;
    float headingHeight = 30;
    float rowHeight = 25;
    float gap = 10;
};

// 0 without shown rows; else rows + heading + gap, + 18 for the "and N more" line.
float SectionHeight(const SourceSectionLayout& layout, int kind);
// Draws one section and advances layout.y by its SectionHeight.
void DrawItemSourceSection(QPainter& g, SourceSectionLayout& layout, int kind,
                           const QString& subtitle, const CellBuilder& builder,
                           const SourceRowPainter& painter);

// The builders of the five kinds at row width w.
std::vector<Cell> BuildDropCells(const Json& entry, float w);
std::vector<Cell> BuildCrateCells(const Json& entry, float w);
std::vector<Cell> BuildVendorCells(const Json& entry, float w);
std::vector<Cell> BuildMissionCells(const Json& entry, float w);
std::vector<Cell> BuildOtherWayCells(const Json& entry, float w);
// The C.A.S.K.'s icon and a Modal region that opens its own window.
void DrawCrateCellIcon(QPainter& g, const Json& entry, const QRectF& row);
// A gold star at the right end of a highlighted other way.
void DrawOtherWayStar(QPainter& g, const Json& entry, const QRectF& row);

}  // namespace lodestar
