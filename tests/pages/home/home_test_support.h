// Shared set-up of the Home page tests: recorded paints of the Home page with a given view,
// content snapshots with a Players document or an icon pack of the test's own, and clicks.
#pragma once

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/pages/page_test_support.h"
#include "window/animation.h"
#include "window/content/content.h"
#include "window/content/icon_pack.h"
#include "window/hit_layers.h"
#include "window/page_frame.h"
#include "window/page_state.h"
#include "window/painting_host.h"
#include "window/toolkit/paint_recorder.h"

namespace twtest {

// A view of a fresh launcher in the given setup state, with a folder and the build tag.
inline lodestar::LauncherViewState HomeView(int state) {
    lodestar::LauncherViewState v;
    v.state = state;
    v.installDir = QStringLiteral("/home/player/Games/Tamblewick Lodestar");
    v.buildTag = QStringLiteral("B312");
    v.status = QStringLiteral("Status line");
    v.installed = state == 1 || state == 3;
    v.installedKnown = true;
    return v;
}

// One full frame of the Home page and its hot widgets (as the window draws them on top).
inline void PaintHome(const lodestar::LauncherViewState& view) {
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter g(&image);
    lodestar::SetQualityModes(g);
    lodestar::PaintPageSettled(g, view);
    lodestar::DrawAnimatedLayer(g, QRectF(0, 0, 1280, 820));
}

// A snapshot of the current content with one document replaced (pinned at the next paint).
inline void PublishDocument(lodestar::ContentDoc doc, const std::string& bytes) {
    auto content = std::make_shared<lodestar::Content>(*lodestar::CopyContentSnapshot());
    const std::size_t i = std::size_t(doc);
    content->raw[i] = bytes;
    content->docs[i] = lodestar::Json();
    if (doc != lodestar::ContentDoc::IconPack) {
        EXPECT_TRUE(lodestar::ParseContentJson(bytes, content->docs[i])) << bytes;
    }
    lodestar::PublishContent(std::move(content));
    lodestar::PinLatestContent();
}

// The built-in icon pack without the named pictures.
inline std::string PackWithout(const std::vector<std::string>& names) {
    const std::string pack =
        lodestar::CopyContentSnapshot()->raw[std::size_t(lodestar::ContentDoc::IconPack)];
    const lodestar::IconIndexMap index = lodestar::ReadIconPackIndex(pack);
    std::string table, data;
    std::uint32_t count = 0;
    auto put = [](std::string& s, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    struct Kept {
        std::string name;
        std::string_view bytes;
    };
    std::vector<Kept> kept;
    for (const auto& [name, entry] : index) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        std::string_view bytes;
        if (lodestar::IconEntryBytes(pack, entry, &bytes)) kept.push_back({name, bytes});
    }
    std::size_t tableSize = 10;
    for (const Kept& k : kept) tableSize += 10 + k.name.size();
    for (const Kept& k : kept) {
        put(table, k.name.size(), 2);
        table += k.name;
        put(table, tableSize + data.size(), 4);
        put(table, k.bytes.size(), 4);
        data += k.bytes;
        ++count;
    }
    std::string out("TWIP1\0", 6);
    put(out, count, 4);
    return out + table + data;
}

// The action of a click at page coordinates (x, y) of the current page.
inline lodestar::Action ClickPage(float x, float y) {
    return lodestar::HitTestClick(x, y - lodestar::PageScroll(lodestar::CurrentPage()));
}

// The Page-layer region registered first at exactly rect; nullptr when none.
inline const lodestar::HitRegion* RegionAt(const QRectF& rect) {
    for (const lodestar::HitRegion& r : lodestar::HitLayerOf(lodestar::Layer::Page)) {
        if (std::abs(r.rect.x() - rect.x()) < 0.01 && std::abs(r.rect.y() - rect.y()) < 0.01 &&
            std::abs(r.rect.width() - rect.width()) < 0.01 &&
            std::abs(r.rect.height() - rect.height()) < 0.01) {
            return &r;
        }
    }
    return nullptr;
}

// The hot widget of the key from the last paint; nullptr when none.
inline const lodestar::HotWidget* WidgetOf(const std::string& key) {
    for (const lodestar::HotWidget& w : lodestar::HotWidgets()) {
        if (w.key == key) return &w;
    }
    return nullptr;
}

// Texts recorded within rect.
inline QStringList TextsIn(const lodestar::PaintRecording& rec, const QRectF& rect) {
    QStringList out;
    for (const lodestar::PaintRecord& r : rec.records()) {
        if ((r.op == lodestar::PaintOp::Text || r.op == lodestar::PaintOp::DisplayText) &&
            rect.contains(r.rect.topLeft())) {
            out << r.text;
        }
    }
    return out;
}

class HomePageTest : public PageTest {};

}  // namespace twtest
