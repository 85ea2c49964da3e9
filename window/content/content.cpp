/*
 * Keeps the content documents as shared snapshots and passes them between a refresh thread and the
 * window. A load or refresh fills a private Content, then publishes it by swapping one shared
 * pointer under a mutex. The window reads through a pinned reference instead, so a publish never
 * changes what it is reading; the new data appears only after the next pin. Both ways in apply the
 * same usability test to bytes before taking them. The pin, refreshing flag, cache key and image
 * pointers have no lock and rely on staying on the window thread.
 */
#include "window/content/content.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "resources/builtin_content.h"
#include "window/content/format_core.h"
#include "window/content/icon_pack.h"

namespace lodestar {
namespace {

// The row position is the document's index everywhere: it must equal the ContentDoc value and
// selects the slot in docs and raw. For example zenith.json is row 9 because ContentDoc::Zenith is
// 9, so a reordered row would serve one document under another's name.
const std::array<ContentFile, kContentDocCount> kContentFiles = {{
    {301, "store.json", false},
    {302, "battle-pass.json", false},
    {303, "dlc.json", false},
    {304, "calendar.json", false},
    {305, "showcase-emberreach.json", false},
    {306, "mods.json", false},
    {307, "economy.json", false},
    {308, "icons.pack", true},
    {309, "players.json", false},
    {310, "zenith.json", false},
    {311, "item-sources.json", false},
    {312, "item-owners.json", false},
}};

// Shared between threads; the mutex guards PublishedContent and nothing else.
std::mutex ContentMutex;
// Starts as an empty Content rather than a null pointer, so a reader that comes before the first
// load can still dereference what it copies. Callers hold ContentMutex while they use the returned
// reference.
ContentPtr& PublishedContent() {
    static ContentPtr published = std::make_shared<const Content>();
    return published;
}

// Window thread only.
struct WindowContentState {
    ContentPtr pinned;
    bool refreshing = false;
    // Weak, so remembering which snapshot the key was built from does not keep a replaced snapshot
    // and its documents in memory.
    std::weak_ptr<const Content> cacheKeySnapshot;
    std::string cacheKey;
    const QImage* artwork = nullptr;
    const QImage* logo = nullptr;
};
WindowContentState& Window() {
    static WindowContentState state;
    return state;
}

// Compares ownership, not addresses. The weak reference keeps the old control block allocated, so
// a later snapshot cannot be mistaken for the remembered one even if its content lands at the same
// address. A memo that was never set counts as expired and gives false.
bool SameSnapshot(const std::weak_ptr<const Content>& memo, const ContentPtr& current) {
    return !memo.expired() && !memo.owner_before(current) && !current.owner_before(memo);
}

// Whether bytes may stand for a document, with the parsed value for a JSON row.
bool UsableDocument(const ContentFile& row, const std::string& bytes, Json& parsed) {
    if (row.isPack) {
        parsed = Json();
        return IsIconPack(bytes);
    }
    return !bytes.empty() && ParseContentJson(bytes, parsed);
}

// Writes beside the target first, for example store.json.new for store.json, then replaces the
// target with it. The error code overload keeps a folder that cannot be created from throwing
// here.
void WriteContentFile(const std::filesystem::path& folder, const ContentFile& row,
                      const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = folder / row.fileName;
    std::filesystem::path temp = target;
    temp += ".new";
    // A failure leaves the old file in place; the new bytes still reach the snapshot and the
    // next refresh tries again.
    twplatform::ReplaceFileThrough(temp, target, bytes);
}

// A missing or non-numeric time becomes 0, which is day 0 of 1970, so the staleness check treats
// such a document as very old.
int64_t GeneratedSeconds(const Json& doc) {
    const Json& generated = doc.Get("generated");
    return generated.kind == JsonKind::Number ? generated.AsInteger(0) : 0;
}

}  // namespace

const std::array<ContentFile, kContentDocCount>& ContentFiles() { return kContentFiles; }

ContentPtr CopyContentSnapshot() {
    std::lock_guard<std::mutex> lock(ContentMutex);
    // The returned copy is made before the lock guard is destroyed, so the reference count is
    // raised while no other thread can swap the pointer.
    return PublishedContent();
}

void PublishContent(ContentPtr snapshot) {
    {
        std::lock_guard<std::mutex> lock(ContentMutex);
        PublishedContent().swap(snapshot);
    }
    // snapshot now holds the replaced one and is released here, outside the lock.
}

void PinLatestContent() { PinContent(CopyContentSnapshot()); }

// The previous pin ends up in the parameter and is released on return, which may destroy that
// snapshot. References obtained from it must not be used afterwards.
void PinContent(ContentPtr snapshot) { Window().pinned.swap(snapshot); }

void ClearPinnedContent() { Window().pinned.reset(); }

const Content& CurrentContent() {
    if (!Window().pinned) PinLatestContent();
    return *Window().pinned;
}

const ContentPtr& PinnedContent() {
    if (!Window().pinned) PinLatestContent();
    return Window().pinned;
}

const Json& GetContentDoc(ContentDoc doc) {
    const int i = static_cast<int>(doc);
    if (i < 0 || i >= kContentDocCount) return Json().Get("");
    return CurrentContent().docs[static_cast<size_t>(i)];
}

BuiltinDocuments DefaultBuiltinDocuments() {
    return [](int doc) { return twresources::BuiltinContentDocument(doc); };
}

std::shared_ptr<Content> LoadContentSnapshot(const std::filesystem::path& folder,
                                             const BuiltinDocuments& builtin) {
    auto snapshot = std::make_shared<Content>();
    for (int i = 0; i < kContentDocCount; ++i) {
        const ContentFile& row = kContentFiles[static_cast<size_t>(i)];
        // An unreadable file becomes empty bytes, which fail the usability test and lead to the
        // built-in copy below.
        std::string bytes = twplatform::ReadFileToString(folder / row.fileName).value_or("");
        Json parsed;
        if (UsableDocument(row, bytes, parsed)) {
            snapshot->raw[static_cast<size_t>(i)] = std::move(bytes);
            snapshot->docs[static_cast<size_t>(i)] = std::move(parsed);
            continue;
        }
        const std::string_view copy = builtin ? builtin(i) : std::string_view();
        // With neither a usable file nor a built-in copy, the slot keeps its default document and
        // empty raw bytes; the load still succeeds.
        if (copy.empty()) continue;
        snapshot->raw[static_cast<size_t>(i)] = std::string(copy);
        if (!row.isPack) {
            Json value;
            ParseContentJson(copy, value);  // the built-in copies are valid documents
            snapshot->docs[static_cast<size_t>(i)] = std::move(value);
        }
    }
    return snapshot;
}

// Publishing does not move an existing pin, so a window that already pinned a snapshot sees the
// loaded documents only after it pins again.
void LoadContent(const QImage* artwork, const QImage* logo, const std::filesystem::path& folder,
                 const std::function<void()>& loadDisplayFont, const BuiltinDocuments& builtin) {
    Window().artwork = artwork;
    Window().logo = logo;
    if (loadDisplayFont) loadDisplayFont();
    PublishContent(LoadContentSnapshot(folder, builtin));
}

const QImage* ArtworkImage() { return Window().artwork; }
const QImage* LogoImage() { return Window().logo; }

bool RefreshContentFrom(const ContentServerOpener& open, const std::string& updateAddress,
                        const std::filesystem::path& folder, const std::atomic<bool>* quitting) {
    // Works on a full private copy because published snapshots are const and may be in use by the
    // window. Rows that are skipped or rejected keep their held bytes and document.
    auto working = std::make_shared<Content>(*CopyContentSnapshot());
    bool changed = false;
    try {
        std::unique_ptr<ContentServer> server = open ? open(updateAddress) : nullptr;
        if (!server) return false;
        Json index;
        // Has its own handler so that a failed index download does not end the refresh: the index
        // stays empty, no hash is listed, and each document is downloaded and compared by its
        // bytes instead.
        try {
            const std::string body =
                server->DownloadToMemory("lodestar/index.json", kContentIndexLimit, quitting);
            ParseContentJson(body, index);  // a damaged index is used as far as it reads
        } catch (const std::exception&) {
        }
        for (int i = 0; i < kContentDocCount; ++i) {
            // Leaves the loop rather than the function, so documents accepted before the quit are
            // still published.
            if (quitting && quitting->load()) break;
            const ContentFile& row = kContentFiles[static_cast<size_t>(i)];
            std::string& held = working->raw[static_cast<size_t>(i)];
            // The handler is per document, so one failed download leaves that row as it was and
            // the loop goes on with the next.
            try {
                const std::string expected = index.Get("files").Get(row.fileName).AsString();
                // Hashing the held bytes first saves the download when the server's copy is
                // already here.
                if (!expected.empty() && Sha256Hex(held) == expected) continue;
                std::string bytes = server->DownloadToMemory(
                    std::string("lodestar/") + row.fileName, kContentDocumentLimit, quitting);
                if (!expected.empty() && Sha256Hex(bytes) != expected) continue;
                if (bytes == held) continue;
                Json parsed;
                if (!UsableDocument(row, bytes, parsed)) continue;
                working->docs[static_cast<size_t>(i)] = std::move(parsed);
                WriteContentFile(folder, row, bytes);
                // held refers into the working copy, so this move is what puts the new bytes into
                // the snapshot. It comes last because the file write and the comparison above
                // still need both values.
                held = std::move(bytes);
                changed = true;
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    if (changed) PublishContent(std::move(working));
    return changed;
}

bool HandleContentRefreshed(bool changed) {
    // Called before the result is combined, since an early exit on changed would leave the
    // refreshing flag raised and the new snapshot unpinned.
    const bool stale = SetRefreshingAndCheckStale(false);
    return changed || stale;
}

bool ContentRefreshing() { return Window().refreshing; }

bool SetRefreshingAndCheckStale(bool refreshing) {
    Window().refreshing = refreshing;
    // Pinning comes before the check so that the times are read from the newest documents.
    PinLatestContent();
    const int32_t today = TodayDayNumber();
    for (ContentDoc doc : {ContentDoc::Players, ContentDoc::ItemOwners}) {
        const int64_t seconds = GeneratedSeconds(GetContentDoc(doc));
        const int32_t day = static_cast<int32_t>(seconds / 86400);
        // Whole days are compared: with today at 20000, a document from day 19998 is still fresh
        // and one from day 19997 is stale. The first stale document decides.
        if (static_cast<int64_t>(today) - day > 2) return true;
    }
    return false;
}

// The two documents are hashed only when the pin has moved to another snapshot; repeated calls
// return the stored text.
std::string ContentCacheKey() {
    WindowContentState& state = Window();
    const ContentPtr& current = PinnedContent();
    if (!SameSnapshot(state.cacheKeySnapshot, current)) {
        const uint64_t h1 = Fnv1a64(current->raw[static_cast<size_t>(ContentDoc::Zenith)]);
        const uint64_t h2 = Fnv1a64(current->raw[static_cast<size_t>(ContentDoc::Store)]);
        state.cacheKey = std::to_string(h1 ^ h2);
        state.cacheKeySnapshot = current;
    }
    return state.cacheKey;
}

std::string Sha256Hex(std::string_view bytes) {
    // Empty when hashing failed; an empty text never equals a listed hash.
    twplatform::Sha256 digest;
    if (!digest.Update(bytes)) return {};
    return digest.FinalHex();
}

bool ContentMutexHeldForTesting() {
    bool held = false;
    // The probe needs its own thread because calling try_lock on a std::mutex the caller already
    // owns is undefined. The join makes held readable without further synchronisation.
    std::thread probe([&held] {
        held = !ContentMutex.try_lock();
        if (!held) ContentMutex.unlock();
    });
    probe.join();
    return held;
}

}  // namespace lodestar
