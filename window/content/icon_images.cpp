#include "window/content/icon_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <map>

#include "window/content/content.h"

namespace lodestar {
namespace {

// Window thread only.
struct IconState {
    IconIndexMap index;
    uint64_t packHash = 0;
    std::weak_ptr<const Content> indexSnapshot;
    bool indexSnapshotSet = false;
    std::map<std::string, std::unique_ptr<QImage>, std::less<>> bitmaps;
    std::function<void()> packChangedHook;
    size_t decodes = 0;
};
IconState& State() {
    static IconState state;
    return state;
}

bool IsPinnedSnapshot(const IconState& s) {
    const ContentPtr& current = PinnedContent();
    return s.indexSnapshotSet && !s.indexSnapshot.expired() &&
           !s.indexSnapshot.owner_before(current) && !current.owner_before(s.indexSnapshot);
}

}  // namespace

std::unique_ptr<QImage> DecodeImageBytes(const char* bytes, size_t count) {
    if (bytes == nullptr || count == 0) return nullptr;
    // QByteArray::fromRawData does not copy: the bytes stay in the snapshot while we decode.
    QByteArray data = QByteArray::fromRawData(bytes, static_cast<qsizetype>(count));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMb);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "gif") return nullptr;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return nullptr;
    auto image = std::make_unique<QImage>(decoded.width(), decoded.height(),
                                          QImage::Format_ARGB32_Premultiplied);
    if (image->isNull()) return nullptr;
    image->fill(Qt::transparent);
    {
        QPainter painter(image.get());
        painter.drawImage(0, 0, decoded);
    }
    return image;
}

void RebuildIconIndex() {
    IconState& s = State();
    const ContentPtr& current = PinnedContent();
    s.indexSnapshot = current;
    s.indexSnapshotSet = true;
    const std::string& pack = current->raw[static_cast<size_t>(ContentDoc::IconPack)];
    const uint64_t h = Fnv1a64(pack);
    if (h == s.packHash && !s.index.empty()) return;
    s.packHash = h;
    s.bitmaps.clear();
    s.index.clear();
    if (s.packChangedHook) s.packChangedHook();
    s.index = ReadIconPackIndex(pack);
}

const QImage* GetIconBitmap(std::string_view iconRef) {
    if (iconRef.empty()) return nullptr;
    IconState& s = State();
    if (!IsPinnedSnapshot(s)) RebuildIconIndex();
    const std::string name = IconNameFromRef(iconRef);
    auto found = s.bitmaps.find(name);
    if (found != s.bitmaps.end()) return found->second.get();
    std::unique_ptr<QImage>& slot = s.bitmaps[name];
    auto entry = s.index.find(name);
    if (entry != s.index.end()) {
        const std::string& pack = CurrentContent().raw[static_cast<size_t>(ContentDoc::IconPack)];
        std::string_view bytes;
        // The index may come from an earlier pack with the same hash: check against this one.
        if (IconEntryBytes(pack, entry->second, &bytes)) {
            ++s.decodes;
            slot = DecodeImageBytes(bytes.data(), bytes.size());
        }
    }
    return slot.get();
}

void SetIconPackChangedHook(std::function<void()> hook) {
    State().packChangedHook = std::move(hook);
}

void ClearIconBitmaps() { State().bitmaps.clear(); }
void ForgetIconIndexSnapshot() {
    State().indexSnapshot.reset();
    State().indexSnapshotSet = false;
}

void ReleaseIconCaches() {
    ClearIconBitmaps();
    ForgetIconIndexSnapshot();
}

size_t IconDecodeCount() { return State().decodes; }
const IconIndexMap& CurrentIconIndex() { return State().index; }

}  // namespace lodestar
