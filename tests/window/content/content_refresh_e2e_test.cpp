// The content refresh against a real loopback server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/setup_job.h"
#include "core/window_services.h"
#include "core/worker_messages.h"
#include "install/download_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "window/content/content.h"
#include "window/content/content_refresh.h"
#include "window/content/icon_pack.h"

namespace lodestar {
namespace {

// The length is passed because the literal contains NUL bytes; without it the string would end
// after the first five characters.
const std::string kPack = std::string("TWIP1\0\0\0\0\0", 10);

// Each document gets different bytes, so a mix-up between two rows shows. Row 7 is the icon pack
// and the others are JSON objects.
std::string HeldBytes(int i) {
    return i == 7 ? kPack + "held" : "{\"held\":" + std::to_string(i) + "}";
}

// Publishes a snapshot whose every document is known, as if loaded at start.
void PublishHeld() {
    auto c = std::make_shared<Content>();
    for (int i = 0; i < kContentDocCount; ++i) {
        c->raw[static_cast<size_t>(i)] = HeldBytes(i);
        // The pack is not JSON, so its parsed value stays Null and only its raw bytes are held.
        if (i != 7)
            ParseContentJson(c->raw[static_cast<size_t>(i)], c->docs[static_cast<size_t>(i)]);
    }
    PublishContent(std::move(c));
}

std::string Name(int i) { return ContentFiles()[static_cast<size_t>(i)].fileName; }

// Each test gets a server that serves tree_ and a separate folder for downloads, and starts with
// the held documents already published. What a test places in tree_ decides which of them the
// refresh sees as changed.
class ContentRefresh : public ::testing::Test {
  protected:
    void SetUp() override {
        // Retries no longer wait, so the failing cases finish quickly. TearDown puts the real
        // sleep back, since the setting is shared by the whole program.
        twlauncher::SetRetrySleepForTesting([](std::chrono::milliseconds) {});
        PublishHeld();
        server_ = std::make_unique<twtest::TestServer>(tree_.path());
    }
    void TearDown() override {
        twlauncher::SetRetrySleepForTesting(nullptr);
        ClearPinnedContent();
    }

    // Serves bytes for document i (and lists sha in the index when given).
    void Serve(int i, const std::string& bytes) {
        // Only the document is written. Its hash reaches the index through WriteIndex alone, so a
        // test can make the two disagree.
        twtest::WriteFile(tree_ / ("lodestar/" + Name(i)), bytes);
    }
    void ServeAllHeld() {
        for (int i = 0; i < kContentDocCount; ++i) Serve(i, HeldBytes(i));
    }
    // An index listing the given hash for each document (empty: not listed).
    void WriteIndex(const std::array<std::string, kContentDocCount>& hashes) {
        std::string index = "{\"files\":{";
        bool first = true;
        for (int i = 0; i < kContentDocCount; ++i) {
            // An empty hash leaves the document out. With only rows 0 and 7 filled the index
            // becomes {"files":{"store.json":"...","icons.pack":"..."}}, and the first flag keeps
            // the commas right whichever rows are skipped.
            if (hashes[static_cast<size_t>(i)].empty()) continue;
            if (!first) index += ",";
            first = false;
            index += "\"" + Name(i) + "\":\"" + hashes[static_cast<size_t>(i)] + "\"";
        }
        index += "}}";
        twtest::WriteFile(tree_ / "lodestar/index.json", index);
    }
    // The index of a server with nothing new. Tests start from it and overwrite the rows they want
    // to differ.
    std::array<std::string, kContentDocCount> HeldHashes() {
        std::array<std::string, kContentDocCount> h;
        for (int i = 0; i < kContentDocCount; ++i)
            h[static_cast<size_t>(i)] = Sha256Hex(HeldBytes(i));
        return h;
    }
    bool Refresh(const std::atomic<bool>* quitting = nullptr) {
        return RefreshContent(server_->Url(), folder(), quitting);
    }
    // This folder is not created by the fixture, so its absence after a refresh proves that
    // nothing was written.
    std::filesystem::path folder() const { return contentDir_ / ".tw-launcher-content"; }
    // Requests for the index are not included. The count runs from the start of the server or from
    // the last ClearLog.
    int DocumentRequests() const {
        int n = 0;
        for (int i = 0; i < kContentDocCount; ++i)
            n += server_->CountRequests("/lodestar/" + Name(i));
        return n;
    }

    twtest::TempDir tree_;
    twtest::TempDir contentDir_;
    // Declared last and so destroyed first, which stops the server before the directory it serves
    // is removed.
    std::unique_ptr<twtest::TestServer> server_;
};

TEST_F(ContentRefresh, CurrentHashesDownloadNothing) {
    ServeAllHeld();
    WriteIndex(HeldHashes());
    const ContentPtr before = CopyContentSnapshot();
    EXPECT_FALSE(Refresh());
    EXPECT_EQ(server_->CountRequests("/lodestar/index.json"), 1);
    EXPECT_EQ(DocumentRequests(), 0);
    // The pointers are compared, not the contents: an equal pointer means that no new snapshot was
    // published at all.
    EXPECT_EQ(CopyContentSnapshot(), before);
    EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(ContentRefresh, ChangedDocumentWithMatchingHashIsTakenAndWritten) {
    ServeAllHeld();
    const std::string store = "{\"items\":[{\"id\":\"new\"}]}";
    const std::string pack = kPack + "newer pack";
    Serve(0, store);
    Serve(7, pack);
    auto hashes = HeldHashes();
    // Both rows must carry the hash of the new bytes. The remaining rows still match what is held,
    // which is why only two documents are requested below.
    hashes[0] = Sha256Hex(store);
    hashes[7] = Sha256Hex(pack);
    WriteIndex(hashes);
    // The cache key follows the pinned snapshot. The old one is pinned before the refresh and the
    // new one after it, so that the two keys can be compared.
    PinLatestContent();
    const std::string keyBefore = ContentCacheKey();
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(DocumentRequests(), 2);
    const ContentPtr now = CopyContentSnapshot();
    EXPECT_EQ(now->raw[0], store);
    EXPECT_EQ(now->docs[0].Get("items").At(0).Get("id").text, "new");
    EXPECT_EQ(now->raw[7], pack);
    EXPECT_EQ(now->docs[7].kind, JsonKind::Null);
    EXPECT_EQ(now->raw[3], HeldBytes(3));
    EXPECT_EQ(twtest::ReadFile(folder() / "store.json"), store);
    EXPECT_EQ(twtest::ReadFile(folder() / "icons.pack"), pack);
    // A document is first written under a .new name and then takes its final name, so a finished
    // write leaves no such file behind.
    EXPECT_FALSE(std::filesystem::exists(folder() / "store.json.new"));
    PinLatestContent();
    EXPECT_NE(ContentCacheKey(), keyBefore);  // Store changed
    // The next start reads what was written.
    auto loaded = LoadContentSnapshot(folder(), [](int) { return std::string_view(); });
    // The built-in source is empty here, so these bytes can only have come from the folder.
    EXPECT_EQ(loaded->raw[0], store);
    // Document 1 did not change, so no file was written for it and a load without built-in copies
    // leaves it empty.
    EXPECT_TRUE(loaded->raw[1].empty());
}

TEST_F(ContentRefresh, ChangeOfOtherDocumentsKeepsTheCacheKey) {
    ServeAllHeld();
    const std::string mods = "{\"mods\":[]}";
    Serve(5, mods);
    auto hashes = HeldHashes();
    hashes[5] = Sha256Hex(mods);
    WriteIndex(hashes);
    PinLatestContent();
    const std::string keyBefore = ContentCacheKey();
    ASSERT_TRUE(Refresh());
    PinLatestContent();
    // The refresh did publish a new snapshot, but the key depends only on the Zenith and Store
    // bytes, so a change to document 5 leaves it alone.
    EXPECT_EQ(ContentCacheKey(), keyBefore);
}

TEST_F(ContentRefresh, RejectedDownloadsLeaveTheHeldDocument) {
    ServeAllHeld();
    // A good copy is on disk beforehand, so the check below can tell whether a rejected download
    // overwrote it.
    twtest::WriteFile(folder() / "store.json", HeldBytes(0));
    Serve(0, "{\"tampered\":true}");   // listed hash does not match
    Serve(1, "{\"damaged\":");         // no hash listed, does not parse
    Serve(2, "[\"array root\"]");      // no hash listed, not an object
    Serve(7, "TWIP2 not a pack....");  // no hash listed, not a pack
    auto hashes = HeldHashes();
    hashes[0] = Sha256Hex("{\"expected\":true}");
    // Rows without a listed hash are always fetched, and then accepted or refused on their bytes
    // alone.
    hashes[1] = hashes[2] = hashes[7] = "";
    // The hash of document 3 stays right except for the case of its letters. The cast is there
    // because toupper is only defined for values that fit an unsigned char.
    for (char& c : hashes[3]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteIndex(hashes);
    const ContentPtr before = CopyContentSnapshot();
    EXPECT_FALSE(Refresh());
    EXPECT_EQ(CopyContentSnapshot(), before);
    EXPECT_EQ(twtest::ReadFile(folder() / "store.json"), HeldBytes(0));
    // Upper-case digits never match: that document is fetched (and then rejected) too.
    EXPECT_EQ(server_->CountRequests("/lodestar/" + Name(3)), 1);
    // These are documents 0, 1, 2 and 7 and the upper-cased 3. All others are listed with the hash
    // they already have and are not requested.
    EXPECT_EQ(DocumentRequests(), 5);
}

TEST_F(ContentRefresh, WithoutAnIndexEveryDocumentIsFetchedAndUsableChangesTaken) {
    // An index that cannot be used is treated like a missing one. The last case is well-formed and
    // has a files object, so its size alone rules it out.
    struct {
        const char* what;
        std::string index;  // empty: no index file at all
    } cases[] = {{"missing", ""},
                 {"not an object", "[1,2]"},
                 {"without files", "{\"other\":1}"},
                 {"too large", "{\"files\":{}, \"pad\":\"" + std::string(70000, 'x') + "\"}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round published changed documents and changed the served files, so each
        // round restores both.
        PublishHeld();
        ServeAllHeld();
        std::filesystem::remove(tree_ / "lodestar/index.json");
        if (!c.index.empty()) twtest::WriteFile(tree_ / "lodestar/index.json", c.index);
        // Without this the count below would include the requests of earlier rounds.
        server_->ClearLog();
        EXPECT_FALSE(Refresh());  // identical bytes change nothing
        EXPECT_EQ(DocumentRequests(), kContentDocCount);
        Serve(9, "{\"hero\":{\"salesOpen\":1}}");
        // Each document is judged on its own: the broken one keeps its held bytes and does not
        // stop document 9 from being taken.
        Serve(6, "{broken");
        EXPECT_TRUE(Refresh());
        EXPECT_TRUE(CopyContentSnapshot()->docs[9].Get("hero").Get("salesOpen").Truthy());
        EXPECT_EQ(CopyContentSnapshot()->raw[6], HeldBytes(6));
    }
}

TEST_F(ContentRefresh, OversizedDocumentIsSkipped) {
    ServeAllHeld();
    // The text around the padding adds 10 bytes to the limit. The document is otherwise valid
    // JSON, so only its size can be the reason for skipping it.
    Serve(6, "{\"pad\":\"" + std::string(kContentDocumentLimit, 'x') + "\"}");
    Serve(9, "{\"z\":2}");
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(CopyContentSnapshot()->raw[6], HeldBytes(6));
    EXPECT_EQ(CopyContentSnapshot()->docs[9].Get("z").AsInteger(0), 2);
}

TEST_F(ContentRefresh, FailingServerPublishesNothing) {
    ServeAllHeld();
    Serve(0, "{\"new\":1}");
    const ContentPtr before = CopyContentSnapshot();
    // The fault covers every path, so neither the index nor any document can be fetched.
    server_->SetFaults(R"({"*": {"status": 500}})");
    EXPECT_FALSE(Refresh());
    EXPECT_EQ(CopyContentSnapshot(), before);
    // Nothing listening, and an address the client refuses to open.
    const std::string url = server_->Url();
    // The address was copied beforehand, since the server can no longer be asked for it. The port
    // now has no listener, so the next refresh fails on connecting.
    server_.reset();
    EXPECT_FALSE(RefreshContent(url, folder(), nullptr));
    EXPECT_FALSE(RefreshContent("ftp://127.0.0.1/", folder(), nullptr));
    EXPECT_EQ(CopyContentSnapshot(), before);
    EXPECT_FALSE(std::filesystem::exists(folder() / "store.json"));
    server_ = std::make_unique<twtest::TestServer>(tree_.path());
}

TEST_F(ContentRefresh, FailedWriteNeverReplacesTheGoodFile) {
    ServeAllHeld();
    twtest::WriteFile(folder() / "store.json", HeldBytes(0));
    // A directory sits where the temporary file should go, so opening it for writing fails.
    std::filesystem::create_directories(folder() / "store.json.new");  // cannot be written
    Serve(0, "{\"new\":1}");
    // The result tells whether the snapshot changed, not whether the file reached the disk.
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(twtest::ReadFile(folder() / "store.json"), HeldBytes(0));
    EXPECT_EQ(CopyContentSnapshot()->raw[0], "{\"new\":1}");  // the snapshot still takes it
}

// Raises the quitting flag once the first document has been fetched.
class QuitAfterFirstDocument : public ContentServer {
  public:
    QuitAfterFirstDocument(std::unique_ptr<ContentServer> inner, std::atomic<bool>* quitting)
        : inner_(std::move(inner)), quitting_(quitting) {}
    std::string DownloadToMemory(const std::string& name, uint64_t limit,
                                 const std::atomic<bool>* cancel) override {
        std::string body = inner_->DownloadToMemory(name, limit, cancel);
        // The index is requested before the documents, so it must not raise the flag, or no
        // document would be fetched. The body is still returned, so the first document arrives
        // complete.
        if (name != "lodestar/index.json") quitting_->store(true);
        return body;
    }

  private:
    std::unique_ptr<ContentServer> inner_;
    // Borrowed, not owned: the flag must outlive this object, which holds here because it is a
    // local of the test.
    std::atomic<bool>* quitting_;
};

TEST_F(ContentRefresh, QuittingStopsBeforeTheNextDocument) {
    ServeAllHeld();
    Serve(0, "{\"first\":1}");
    Serve(1, "{\"second\":1}");
    std::atomic<bool> quitting{false};
    auto open = [&](const std::string& address) -> std::unique_ptr<ContentServer> {
        return std::make_unique<QuitAfterFirstDocument>(UpdateServerOpener()(address), &quitting);
    };
    // Stopping early does not discard what has arrived. Document 0 is published, so the refresh
    // reports a change although document 1 was never requested.
    EXPECT_TRUE(RefreshContentFrom(open, server_->Url(), folder(), &quitting));
    EXPECT_EQ(DocumentRequests(), 1);
    EXPECT_EQ(CopyContentSnapshot()->raw[0], "{\"first\":1}");
    EXPECT_EQ(CopyContentSnapshot()->raw[1], HeldBytes(1));
}

// Records what the content job posts to the window.
class RecordingSink : public twlauncher::WorkerMessageSink {
  public:
    // Called from the content thread while the test may read, hence the lock. The cast is valid
    // only because the type was checked first. Resetting the caller's pointer and returning true
    // tells it that the record was taken.
    bool Post(std::unique_ptr<twlauncher::WorkerMessage>& record) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (record->type() == twlauncher::WorkerMessageType::ContentRefreshed) {
            changed_.push_back(static_cast<twlauncher::ContentRefreshed&>(*record).changed);
        }
        record.reset();
        return true;
    }
    // Returns a copy, so the caller holds no reference to the list once the lock is released.
    std::vector<bool> Changed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return changed_;
    }

  private:
    std::mutex mutex_;
    std::vector<bool> changed_;
};

TEST_F(ContentRefresh, TheCoreJobRunsTheRefreshUnlessNoUpdate) {
    ServeAllHeld();
    Serve(4, "{\"id\":\"emberreach\"}");
    twlauncher::AppState& app = twlauncher::App();
    auto sink = std::make_shared<RecordingSink>();
    app.sink = sink;
    app.options.installDir = contentDir_.path().string();
    app.options.updateUrl = server_->Url();
    RegisterContentWindowServices(twlauncher::Window());

    // With updates off the job must do nothing at all: no thread, no refreshing flag and no
    // request.
    app.options.noUpdate = true;
    twlauncher::StartContentRefreshJob();
    EXPECT_FALSE(app.contentThread.joinable());
    EXPECT_FALSE(ContentRefreshing());
    EXPECT_TRUE(server_->Requests().empty());

    app.options.noUpdate = false;
    twlauncher::StartContentRefreshJob();
    // The flag goes down when the record is handled, not when the thread ends, so this holds
    // however quickly the refresh finishes.
    EXPECT_TRUE(ContentRefreshing());
    ASSERT_TRUE(app.contentThread.joinable());
    // After the join the record has been posted and the files are written, so the checks below do
    // not race with the thread.
    app.contentThread.join();
    EXPECT_EQ(sink->Changed(), std::vector<bool>{true});
    app.contentRefreshRunning = false;  // the window does this when the record arrives
    EXPECT_TRUE(HandleContentRefreshed(true));
    EXPECT_FALSE(ContentRefreshing());
    EXPECT_EQ(GetContentDoc(ContentDoc::Showcase).Get("id").text, "emberreach");
    EXPECT_EQ(twtest::ReadFile(folder() / "showcase-emberreach.json"), "{\"id\":\"emberreach\"}");
    // One failed request for the index, which this test never writes, and then one for each
    // document.
    EXPECT_EQ(server_->Requests().size(), 1u + kContentDocCount);

    app.sink.reset();
    // The application state and the window services are shared by the whole program, so what this
    // test registered is removed again.
    twlauncher::Window() = {};
}

}  // namespace
}  // namespace lodestar
