// Shared pieces of the data page tests: content snapshots with documents of the test's own,
// one recorded frame of a page, and the texts and regions it left.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "tests/pages/page_test_support.h"
#include "window/content/content.h"
#include "window/content/json.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/toolkit/paint_recorder.h"

namespace twtest {

// Publishes and pins a snapshot of the current content with the given documents replaced.
inline void PublishDocs(std::initializer_list<std::pair<lodestar::ContentDoc, std::string>> docs) {
    using namespace lodestar;
    auto content = std::make_shared<Content>(*CopyContentSnapshot());
    for (const auto& [doc, text] : docs) {
        const auto i = static_cast<std::size_t>(doc);
        content->raw[i] = text;
        content->docs[i] = Json{};
        ParseContentJson(text, content->docs[i]);
    }
    PublishContent(content);
    PinLatestContent();
}

// Publishes the three item documents: economy, item sources and item owners.
inline void PublishItemDocs(const std::string& economy, const std::string& sources,
                            const std::string& owners) {
    using lodestar::ContentDoc;
    PublishDocs({{ContentDoc::Economy, economy},
                 {ContentDoc::ItemSources, sources},
                 {ContentDoc::ItemOwners, owners}});
}

// One recorded frame of the current page at scale 1.
inline lodestar::PaintRecording RecordFrame() {
    lodestar::ScopedPaintRecording rec;
    PaintFrame();
    return rec.recording();
}

// True when some recorded text equals text.
inline bool HasText(const lodestar::PaintRecording& rec, const QString& text) {
    return rec.FindText(text) != nullptr;
}

// The number of recorded texts that equal text.
inline int CountText(const lodestar::PaintRecording& rec, const QString& text) {
    int n = 0;
    for (const QString& t : rec.Texts()) n += t == text;
    return n;
}

// Runs the click at screen (x, y) as the window would.
inline lodestar::Action Click(float x, float y) { return lodestar::HitTestClick(x, y); }

}  // namespace twtest
