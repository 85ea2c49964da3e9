#include "window/content/icon_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/jpeg_decode.h"
#include "window/content/content.h"
#include "window/content/png_decode.h"
#include "window/content/worker_jobs.h"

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

// The bytes of the named icon in the current pack; false when the index has no such icon.
// The index may come from an earlier pack with the same hash: the entry is checked against
// this one.
bool IconBytes(const IconState& s, const std::string& name, std::string_view* bytes) {
    auto entry = s.index.find(name);
    if (entry == s.index.end()) return false;
    const std::string& pack = CurrentContent().raw[static_cast<size_t>(ContentDoc::IconPack)];
    return IconEntryBytes(pack, entry->second, bytes);
}

bool IsPinnedSnapshot(const IconState& s) {
    const ContentPtr& current = PinnedContent();
    return s.indexSnapshotSet && !s.indexSnapshot.expired() &&
           !s.indexSnapshot.owner_before(current) && !current.owner_before(s.indexSnapshot);
}

}  // namespace

namespace {

// Larger pictures go to the reader, which refuses them as it always did.
bool FitsAllocationLimit(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= INT32_MAX / 4 && height <= INT32_MAX &&
           uint64_t{width} * height * 4 <= uint64_t{kImageAllocationLimitMb} * 1024 * 1024;
}

// The fast path for the plain PNGs the pack holds; null leaves the bytes to QImageReader.
std::unique_ptr<QImage> DecodePlainPng(const char* bytes, size_t count) {
    PngPlan plan;
    if (!PlanPngDecode(reinterpret_cast<const uint8_t*>(bytes), count, &plan)) return nullptr;
    if (!FitsAllocationLimit(plan.width, plan.height)) return nullptr;
    auto image =
        std::make_unique<QImage>(static_cast<int>(plan.width), static_cast<int>(plan.height),
                                 QImage::Format_ARGB32_Premultiplied);
    if (image->isNull()) return nullptr;
    if (!DecodePlannedPng(plan, reinterpret_cast<uint32_t*>(image->bits()),
                          static_cast<size_t>(image->bytesPerLine())))
        return nullptr;
    return image;
}

// The fast path for plain colour JPEGs: libjpeg writes straight into the bitmap's rows, where
// QImageReader would decode each row to RGB888 and widen it. Null leaves the bytes to the reader.
std::unique_ptr<QImage> DecodePlainJpegImage(const char* bytes, size_t count) {
    if (count < 3 || std::memcmp(bytes, "\xFF\xD8\xFF", 3) != 0) return nullptr;
    std::unique_ptr<QImage> image;
    const bool ok = twplatform::DecodePlainJpeg(
        reinterpret_cast<const uint8_t*>(bytes), count,
        [&](uint32_t width, uint32_t height, size_t* stride) -> uint8_t* {
            if (!FitsAllocationLimit(width, height)) return nullptr;
            image = std::make_unique<QImage>(static_cast<int>(width), static_cast<int>(height),
                                             QImage::Format_ARGB32_Premultiplied);
            if (image->isNull()) return nullptr;
            *stride = static_cast<size_t>(image->bytesPerLine());
            return image->bits();
        });
    return ok ? std::move(image) : nullptr;
}

}  // namespace

std::unique_ptr<QImage> DecodeImageBytes(const char* bytes, size_t count) {
    if (bytes == nullptr || count == 0) return nullptr;
    if (auto image = DecodePlainPng(bytes, count)) return image;
    if (auto image = DecodePlainJpegImage(bytes, count)) return image;
    // QByteArray::fromRawData does not copy: the bytes stay in the snapshot while we decode.
    QByteArray data = QByteArray::fromRawData(bytes, static_cast<qsizetype>(count));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMb);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "gif") return nullptr;
    auto decoded = std::make_unique<QImage>();
    if (!reader.read(decoded.get()) || decoded->isNull()) return nullptr;
    // JPEG and GIF come as RGB32, whose words a painter copy would take over as they are (even
    // where a GIF left a pixel undrawn, at zero): take them over in place. ARGB32 premultiplies
    // in place, rounded as the painter rounds it.
    if (decoded->format() == QImage::Format_RGB32 &&
        decoded->reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        return decoded;
    if (decoded->format() == QImage::Format_ARGB32) {
        decoded->convertTo(QImage::Format_ARGB32_Premultiplied);
        if (decoded->format() == QImage::Format_ARGB32_Premultiplied) return decoded;
        return nullptr;
    }
    // The rare rest (16-bit, grey, indexed): a painter copy onto transparent.
    auto image = std::make_unique<QImage>(decoded->width(), decoded->height(),
                                          QImage::Format_ARGB32_Premultiplied);
    if (image->isNull()) return nullptr;
    image->fill(Qt::transparent);
    {
        QPainter painter(image.get());
        painter.drawImage(0, 0, *decoded);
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

void RefreshIconIndex() {
    if (!IsPinnedSnapshot(State())) RebuildIconIndex();
}

const QImage* GetIconBitmap(std::string_view iconRef) {
    if (iconRef.empty()) return nullptr;
    IconState& s = State();
    // A draw job finds the index made for the pinned snapshot before its batch began.
    if (!CurrentSideJob()) RefreshIconIndex();
    const std::string name = IconNameFromRef(iconRef);
    if (auto* found = FindKept(s.bitmaps, &s.bitmaps, name)) return found->get();
    std::unique_ptr<QImage>& slot = KeptForWriting(s.bitmaps, &s.bitmaps)[name];
    std::string_view bytes;
    if (IconBytes(s, name, &bytes)) {
        if (SideJob* job = CurrentSideJob()) {
            job->Afterwards([] { ++State().decodes; });
        } else {
            ++s.decodes;
        }
        slot = DecodeImageBytes(bytes.data(), bytes.size());
    }
    return slot.get();
}

const QImage* DecodedIconBitmap(std::string_view iconRef) {
    if (iconRef.empty()) return nullptr;
    IconState& s = State();
    if (!CurrentSideJob()) RefreshIconIndex();
    auto* found = FindKept(s.bitmaps, &s.bitmaps, IconNameFromRef(iconRef));
    return found ? found->get() : nullptr;
}

namespace {

// One picture of a batch: decoded here unless it already was, then followed up for each of the
// references that name it.
struct AheadJob {
    std::string name;
    std::string_view bytes;
    const QImage* decoded = nullptr;  // already in the cache
    std::unique_ptr<QImage> image;    // decoded by the batch
    std::vector<std::size_t> refs;
};

void RunAhead(const std::vector<std::string>& iconRefs,
              const std::function<void(std::size_t, const QImage&)>* then) {
    if (CurrentSideJob()) {
        // Inside a draw job, which already runs beside others: each picture where it is drawn.
        if (!then) return;
        for (std::size_t i = 0; i < iconRefs.size(); ++i) {
            const QImage* picture = GetIconBitmap(iconRefs[i]);
            if (!picture) continue;
            try {
                (*then)(i, *picture);
            } catch (...) {
                // Only work ahead is lost: the draw does it itself.
            }
        }
        return;
    }
    IconState& s = State();
    RefreshIconIndex();
    std::vector<AheadJob> jobs;
    std::size_t toDecode = 0;
    for (std::size_t i = 0; i < iconRefs.size(); ++i) {
        const std::string_view ref = iconRefs[i];
        if (ref.empty()) continue;
        std::string name = IconNameFromRef(ref);
        auto same = std::find_if(jobs.begin(), jobs.end(),
                                 [&](const AheadJob& j) { return j.name == name; });
        if (same != jobs.end()) {
            same->refs.push_back(i);
            continue;
        }
        AheadJob job;
        if (auto found = s.bitmaps.find(name); found != s.bitmaps.end()) {
            // Decoded (or known to fail) already: only its follow-up is left.
            if (!then || !found->second) continue;
            job.decoded = found->second.get();
        } else if (!IconBytes(s, name, &job.bytes)) {
            continue;
        } else {
            ++toDecode;
        }
        job.name = std::move(name);
        job.refs.push_back(i);
        jobs.push_back(std::move(job));
    }
    // Without follow-ups, one picture is decoded as fast where it is drawn.
    if (jobs.empty() || (!then && toDecode < 2)) return;
    RunJobsSideBySide(jobs.size(), [&jobs, then](std::size_t k) {
        AheadJob& job = jobs[k];
        if (!job.decoded) {
            try {
                job.image = DecodeImageBytes(job.bytes.data(), job.bytes.size());
            } catch (...) {
                job.image.reset();  // left to GetIconBitmap
            }
        }
        const QImage* picture = job.decoded ? job.decoded : job.image.get();
        if (!picture || !then) return;
        for (std::size_t ref : job.refs) {
            try {
                (*then)(ref, *picture);
            } catch (...) {
                // Only work ahead is lost: the draw does it itself.
            }
        }
    });
    for (AheadJob& job : jobs) {
        if (!job.image) continue;
        ++s.decodes;
        s.bitmaps.emplace(std::move(job.name), std::move(job.image));
    }
}

}  // namespace

void DecodeIconsAhead(const std::vector<std::string>& iconRefs) { RunAhead(iconRefs, nullptr); }

void DecodeIconsAhead(const std::vector<std::string>& iconRefs,
                      const std::function<void(std::size_t, const QImage&)>& then) {
    RunAhead(iconRefs, then ? &then : nullptr);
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
