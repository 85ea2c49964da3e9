// The content refresh over the launcher's download client.
#include "window/content/content_refresh.h"

#include "install/download_client.h"

namespace lodestar {
namespace {

// Ties the session to the object's lifetime, so it is closed on every way out of
// RefreshContentFrom, including an early stop or an exception.
class UpdateServer : public ContentServer {
  public:
    explicit UpdateServer(const std::string& address) {
        twlauncher::OpenUpdateSession(session_, address);
    }
    ~UpdateServer() override { twlauncher::CloseUpdateSession(session_); }

    std::string DownloadToMemory(const std::string& name, uint64_t limit,
                                 const std::atomic<bool>* cancel) override {
        return twlauncher::DownloadToMemory(session_, name, limit, cancel);
    }

  private:
    twlauncher::UpdateSession session_;
};

}  // namespace

// The opener runs inside RefreshContentFrom's try block, so a standard exception thrown while
// connecting ends the refresh with false instead of reaching the caller.
ContentServerOpener UpdateServerOpener() {
    return [](const std::string& address) -> std::unique_ptr<ContentServer> {
        return std::make_unique<UpdateServer>(address);
    };
}

bool RefreshContent(const std::string& updateAddress, const std::filesystem::path& folder,
                    const std::atomic<bool>* quitting) {
    return RefreshContentFrom(UpdateServerOpener(), updateAddress, folder, quitting);
}

void RegisterContentWindowServices(twlauncher::WindowServices& services) {
    // The staleness result is dropped here; the call serves to set the flag and pin the newest
    // snapshot. Both are unlocked window state, so this service belongs on the window thread,
    // unlike refreshContent below.
    services.setRefreshing = [](bool refreshing) { SetRefreshingAndCheckStale(refreshing); };
    services.refreshContent = [](const std::string& updateUrl, const std::filesystem::path& folder,
                                 const std::atomic<bool>* quitting) {
        return RefreshContent(updateUrl, folder, quitting);
    };
}

}  // namespace lodestar
