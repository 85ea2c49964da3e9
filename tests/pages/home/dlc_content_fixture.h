// Shared by the battle pass, DLC list, showcase and place card tests: documents replaced in the
// content snapshot, a fixed today, recorded frames and clicks on what a paint registered.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/pages/page_test_support.h"
#include "window/content/content.h"
#include "window/content/format_core.h"
#include "window/content/json.h"
#include "window/hit_layers.h"
#include "window/toolkit/paint_recorder.h"

namespace twtest {

// Publishes and pins a copy of the current snapshot with the given documents replaced.
inline void ReplaceDocs(
    std::initializer_list<std::pair<lodestar::ContentDoc, std::string_view>> docs) {
    using namespace lodestar;
    auto content = std::make_shared<Content>(CurrentContent());
    for (const auto& [doc, text] : docs) {
        const auto i = static_cast<std::size_t>(doc);
        Json parsed;
        EXPECT_TRUE(ParseContentJson(text, parsed)) << text;
        content->docs[i] = std::move(parsed);
        content->raw[i] = std::string(text);
    }
    PublishContent(std::move(content));
    PinLatestContent();
}

// Today is the given local date (noon, UTC offset 0) until ResetFormatClock.
inline void SetToday(int year, int month, int day) {
    const std::int64_t days = lodestar::DaysFromCivil(year, month, day);
    lodestar::SetFormatClock(
        {[days] { return days * 86400 + 43200; }, [](std::int64_t) { return std::int64_t{0}; }});
}

// One recorded frame of the current page at scale 1.
inline lodestar::PaintRecording RecordFrame() {
    lodestar::ScopedPaintRecording recording;
    PaintFrame();
    return recording.recording();
}

// The records of op and name whose rect matches pred.
template <typename Pred>
std::vector<lodestar::PaintRecord> FindRecords(const lodestar::PaintRecording& rec,
                                               lodestar::PaintOp op, const QString& name,
                                               Pred pred) {
    std::vector<lodestar::PaintRecord> out;
    for (const lodestar::PaintRecord& r : rec.Find(op, name)) {
        if (pred(r)) out.push_back(r);
    }
    return out;
}

// The Widget record of that name and label; nullptr when none.
inline const lodestar::PaintRecord* FindWidget(const lodestar::PaintRecording& rec,
                                               const QString& name, const QString& label) {
    for (const lodestar::PaintRecord& r : rec.records()) {
        if (r.op == lodestar::PaintOp::Widget && r.name == name && r.text == label) return &r;
    }
    return nullptr;
}

// The Page region registered last paint whose rect is exactly rect; nullptr when none.
inline lodestar::HitRegion* PageRegionAt(const QRectF& rect) {
    for (lodestar::HitRegion& r : lodestar::HitLayerOf(lodestar::Layer::Page)) {
        if (r.rect == rect) return &r;
    }
    return nullptr;
}

// The rects of last paint's Page regions, in order.
inline std::vector<QRectF> PageRegionRects() {
    std::vector<QRectF> rects;
    for (const lodestar::HitRegion& r : lodestar::HitLayerOf(lodestar::Layer::Page)) {
        rects.push_back(r.rect);
    }
    return rects;
}

}  // namespace twtest
