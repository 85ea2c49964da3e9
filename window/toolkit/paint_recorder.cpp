/*
 * Collects descriptions of paint operations in the innermost active recording and searches them
 * afterwards. One global pointer names that recording: a scope sets it when built and puts the
 * former one back when destroyed. The Record functions append through it and do nothing while it
 * is null.
 */
#include "window/toolkit/paint_recorder.h"

#include <QStringList>

namespace lodestar {

namespace {
PaintRecording* g_active = nullptr;
}  // namespace

// Returns copies, which stay valid when the recording changes or ends.
std::vector<PaintRecord> PaintRecording::Find(PaintOp op, const QString& name) const {
    std::vector<PaintRecord> out;
    for (const auto& r : records_) {
        if (r.op == op && (name.isEmpty() || r.name == name)) out.push_back(r);
    }
    return out;
}

QStringList PaintRecording::Texts() const {
    QStringList out;
    for (const auto& r : records_) {
        if (r.op == PaintOp::Text || r.op == PaintOp::DisplayText) out << r.text;
    }
    return out;
}

// The result points into records_, so it holds only until the next Add or Clear.
const PaintRecord* PaintRecording::FindText(const QString& text) const {
    for (const auto& r : records_) {
        if ((r.op == PaintOp::Text || r.op == PaintOp::DisplayText) && r.text == text) return &r;
    }
    return nullptr;
}

const PaintRecord* PaintRecording::FindWidget(const QString& name) const {
    for (const auto& r : records_) {
        if (r.op == PaintOp::Widget && r.name == name) return &r;
    }
    return nullptr;
}

ScopedPaintRecording::ScopedPaintRecording() : previous_(g_active) { g_active = &recording_; }

// Scopes must end in the reverse order of their start, as nested locals do, or the pointer could
// name a destroyed recording.
ScopedPaintRecording::~ScopedPaintRecording() { g_active = previous_; }

bool IsRecording() { return g_active != nullptr; }

void RecordPaint(PaintRecord record) {
    if (g_active) g_active->Add(std::move(record));
}

void RecordWidget(const char* name, const QRectF& rect, const QString& text, Argb color) {
    if (!g_active) return;
    PaintRecord r;
    r.op = PaintOp::Widget;
    r.name = QString::fromLatin1(name);
    r.rect = rect;
    r.text = text;
    r.color = color;
    g_active->Add(std::move(r));
}

void RecordRegion(const QRectF& rect, const QString& name) {
    if (!g_active) return;
    PaintRecord r;
    r.op = PaintOp::Region;
    r.name = name;
    r.rect = rect;
    g_active->Add(std::move(r));
}

}  // namespace lodestar
