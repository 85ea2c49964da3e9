// Shared set-up of the Zenith page tests: the page world on the Zenith page, edits of the
// built-in content documents, recorded cold paints and region look-ups.
#pragma once

#include <gtest/gtest.h>

#include <QRectF>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/pages/page_test_support.h"
#include "window/content/content.h"
#include "window/content/json.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/toolkit/paint_recorder.h"
#include "window/toolkit/render_cache.h"

namespace twtest {

// The member of an object (added at the end when missing).
inline lodestar::Json& Member(lodestar::Json& object, std::string_view key) {
    object.kind = lodestar::JsonKind::Object;
    for (lodestar::JsonMember& m : object.members) {
        if (m.key == key) return m.value;
    }
    object.members.push_back({std::string(key), lodestar::Json{}});
    return object.members.back().value;
}

// The value of a JSON text (any kind).
inline lodestar::Json ParsedJson(std::string_view text) {
    lodestar::Json j;
    EXPECT_TRUE(lodestar::ParseContentJson("{\"v\":" + std::string(text) + "}", j)) << text;
    return j.Get("v");
}

inline bool SameRect(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 &&
           std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
}

class ZenithTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        lodestar::SetPage(lodestar::PageId::Zenith);
        PaintFrame();  // the first paint settles the fonts (and may empty the caches)
    }
    // Publishes the current snapshot with one document changed by edit; its bytes change too,
    // so the content key does.
    void EditDoc(lodestar::ContentDoc doc, const std::function<void(lodestar::Json&)>& edit) {
        auto copy = std::make_shared<lodestar::Content>(*lodestar::CopyContentSnapshot());
        const auto i = static_cast<std::size_t>(doc);
        edit(copy->docs[i]);
        copy->raw[i] += " " + std::to_string(++edits);
        lodestar::PublishContent(std::move(copy));
        lodestar::PinLatestContent();
    }
    void EditZenith(const std::function<void(lodestar::Json&)>& edit) {
        EditDoc(lodestar::ContentDoc::Zenith, edit);
    }
    void EditStore(const std::function<void(lodestar::Json&)>& edit) {
        EditDoc(lodestar::ContentDoc::Store, edit);
    }
    // One frame from cold caches, recorded.
    void PaintRecorded() {
        lodestar::ClearRenderCache();
        recording.reset();  // recordings nest: the old one must end first
        recording = std::make_unique<lodestar::ScopedPaintRecording>();
        PaintFrame();
    }
    const lodestar::PaintRecording& Recorded() { return recording->recording(); }
    // Index of the first region of the layer with exactly that rectangle; -1 when none.
    static int RegionIndex(lodestar::Layer layer, const QRectF& rect) {
        const auto& regions = lodestar::HitLayerOf(layer);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            if (SameRect(regions[i].rect, rect)) return int(i);
        }
        return -1;
    }
    // The action of a click at page (x, y) on the Zenith page.
    static lodestar::Action ClickPage(float x, float y) {
        return lodestar::HitTestClick(x, y - lodestar::PageScroll(lodestar::PageId::Zenith));
    }
    int edits = 0;
    std::unique_ptr<lodestar::ScopedPaintRecording> recording;
};

}  // namespace twtest
