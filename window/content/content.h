// The content store: the twelve content documents, their immutable snapshots, the per-paint
// pin through which the window reads them, the start-up load and the hourly refresh.
//
// Threads: LoadContent, the pin, CurrentContent, GetContentDoc, ContentCacheKey and the
// refreshing flag belong to the window thread; RefreshContent runs on the content thread;
// CopyContentSnapshot and PublishContent may be called from any thread. ContentMutex guards
// only the reference to the newest snapshot and is held just to copy or swap it.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "window/content/json.h"

namespace lodestar {

// ---- Documents ---------------------------------------------------------------------------

enum class ContentDoc : int32_t {
    Store = 0,
    BattlePass = 1,
    Dlc = 2,
    Calendar = 3,
    Showcase = 4,
    Mods = 5,
    Economy = 6,
    IconPack = 7,
    Players = 8,
    Zenith = 9,
    ItemSources = 10,
    ItemOwners = 11,
};
constexpr int kContentDocCount = 12;

// One row of the document table.
struct ContentFile {
    uint32_t resourceId;   // the built-in copy's resource number (301 to 312)
    const char* fileName;  // the name in the content folder and below "lodestar/" on the server
    bool isPack;           // the icon pack, not JSON
};
const std::array<ContentFile, kContentDocCount>& ContentFiles();

// One immutable snapshot: for a JSON row, docs[i] is what ParseContentJson made of raw[i];
// the icon pack's doc is Null and its raw is the pack.
struct Content {
    std::array<Json, kContentDocCount> docs;
    std::array<std::string, kContentDocCount> raw;
};
using ContentPtr = std::shared_ptr<const Content>;

// ---- Snapshots ---------------------------------------------------------------------------

// A new reference to the newest snapshot (12 Null documents before LoadContent).
ContentPtr CopyContentSnapshot();
// Makes the snapshot the newest one. The replaced snapshot is released after the lock.
void PublishContent(ContentPtr snapshot);
// Pins the newest snapshot for the window thread, releasing the previous pin.
void PinLatestContent();
// Pins a given snapshot (the animated-layer repaint pins a copy it took itself).
void PinContent(ContentPtr snapshot);
// Drops the pin (exit, after the caches are released).
void ClearPinnedContent();
// The pinned snapshot; pins the newest one first when nothing is pinned.
const Content& CurrentContent();
// The pinned snapshot's reference (for identity checks of caches built from it).
const ContentPtr& PinnedContent();
// One document of CurrentContent; valid until the pin changes.
const Json& GetContentDoc(ContentDoc doc);

// ---- Start-up load -----------------------------------------------------------------------

// The built-in copy of a document; empty when there is none.
using BuiltinDocuments = std::function<std::string_view(int contentDoc)>;
// The launcher's built-in copies (tw_resources).
BuiltinDocuments DefaultBuiltinDocuments();

// The snapshot of the content folder's files, each replaced by its built-in copy when missing,
// empty or unusable (a JSON document that does not parse to an object, a pack that is no pack).
std::shared_ptr<Content> LoadContentSnapshot(const std::filesystem::path& folder,
                                             const BuiltinDocuments& builtin);

// Window start: records the artwork and logo (borrowed, may be null), sets up the display font
// family through loadDisplayFont (the toolkit's LoadDisplayFontFromResources: the launcher's own
// font, else "Arial Black"), and publishes the snapshot of the content folder and the built-in
// copies.
void LoadContent(const QImage* artwork, const QImage* logo, const std::filesystem::path& folder,
                 const std::function<void()>& loadDisplayFont,
                 const BuiltinDocuments& builtin = DefaultBuiltinDocuments());

const QImage* ArtworkImage();
const QImage* LogoImage();

// ---- Refresh -----------------------------------------------------------------------------

// One session with the update server over the update address (closed by the destructor).
class ContentServer {
  public:
    virtual ~ContentServer() = default;
    // The body of the file below the update address; throws on a failed download, on a body
    // larger than limit and on cancellation.
    virtual std::string DownloadToMemory(const std::string& name, uint64_t limit,
                                         const std::atomic<bool>* cancel) = 0;
};
// Opens a session over the update address; throws when it cannot.
using ContentServerOpener =
    std::function<std::unique_ptr<ContentServer>(const std::string& updateAddress)>;

constexpr uint64_t kContentIndexLimit = 65536;
constexpr uint64_t kContentDocumentLimit = 33554432;

// One refresh: fetches "lodestar/index.json", then each document whose held bytes do not match
// the index's SHA-256 (every document when the index is unusable), accepts a download that
// matches its listed hash (when one is listed), differs from the held bytes and is usable,
// writes it to the content folder through "<name>.new", and publishes one new snapshot when
// anything changed. The quitting flag stops it before the next document. Returns true when a
// new snapshot was published. Never throws.
bool RefreshContentFrom(const ContentServerOpener& open, const std::string& updateAddress,
                        const std::filesystem::path& folder, const std::atomic<bool>* quitting);

// Window thread, when the refresh's record arrives: lowers the refreshing flag and gives true
// when the window should repaint (the content changed or the player data is stale).
bool HandleContentRefreshed(bool changed);

// ---- Small helpers -----------------------------------------------------------------------

// True from the start of a refresh until the window handled its end (window thread).
bool ContentRefreshing();
// Sets the refreshing flag, pins the newest snapshot and gives true when the player data is
// stale: Players' or ItemOwners' "generated" time lies more than 2 local days before today
// (a document without a "generated" number is stale).
bool SetRefreshingAndCheckStale(bool refreshing);
// A decimal text that changes whenever the Zenith or Store bytes change.
std::string ContentCacheKey();
// 64 lower-case hexadecimal digits of the bytes' SHA-256.
std::string Sha256Hex(std::string_view bytes);

// Tests only: whether another thread holds ContentMutex right now (probed from a new thread).
bool ContentMutexHeldForTesting();

}  // namespace lodestar
