/*
 * Carries results from worker threads to the window thread and applies them there. A worker's
 * record is posted to the gate as an event, customEvent takes it out, and HandleWorkerMessage
 * picks the handler that updates the application state. RunOnWindowThread uses the same gate in
 * the other direction of waiting: the caller blocks on a promise until its function has run or its
 * event is destroyed. One mutex guards the gate pointer, so attaching must come before any post
 * and detaching ends delivery.
 */
#include "window/worker_events.h"

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <mutex>

#include "core/app_state.h"
#include "core/game_start.h"
#include "platform/settings.h"
#include "window/action_dispatcher.h"
#include "window/launcher_services.h"
#include "window/main_window.h"

namespace lodestar {

std::atomic<int> WorkerEvent::live_{0};

namespace {

std::mutex g_gateMutex;
WindowGate* g_gate = nullptr;  // guarded by g_gateMutex

// A request to run a function on the window thread. The waiter learns false when the event is
// destroyed without having run (the gate went away with the event still queued).
class RunEvent final : public QEvent {
  public:
    static QEvent::Type EventType() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    RunEvent(std::function<void()> fn, std::shared_ptr<std::promise<bool>> done)
        : QEvent(EventType()), fn_(std::move(fn)), done_(std::move(done)) {}
    // Answers a waiter whose function never ran. The ran_ test matters because setting a promise
    // twice throws, and a throw from a destructor ends the program.
    ~RunEvent() override {
        if (!ran_) done_->set_value(false);
    }
    void Run() {
        // Set before the call, so the destructor leaves the promise to this method. A function
        // that throws still counts as run, and the waiter gets true.
        ran_ = true;
        // Nothing may escape into the event loop, and the waiter must always be answered.
        try {
            fn_();
        } catch (...) {
        }
        done_->set_value(true);
    }

  private:
    std::function<void()> fn_;
    std::shared_ptr<std::promise<bool>> done_;
    bool ran_ = false;
};

twlauncher::AppState& A() { return twlauncher::App(); }

// False when the window was destroyed.
bool FinishCheckOnly(const twlauncher::SetupFinished& r) {
    twlauncher::AppState& app = A();
    LauncherServices& svc = Services();
    // Cleared before a follow-up job can start below, so that job's result goes to
    // FinishPlayerJob.
    app.checkOnly = false;
    if (r.restartLauncher) {
        app.restartWithoutPlay = true;
        app.restartAtExit = true;
        DestroyLauncherWindow();
        return false;
    }
    svc.recordLauncherRelease();
    const bool inst = svc.detectInstallation(app.options.installDir);
    const bool ok = r.error.empty();
    // The error decides first and the installation only second: no error gives Ready, an error
    // with a game found gives NeedsRepair, and an error without one gives NotInstalled. The error
    // text itself is not shown after a check.
    app.setupState = ok     ? twlauncher::SetupState::Ready
                     : inst ? twlauncher::SetupState::NeedsRepair
                            : twlauncher::SetupState::NotInstalled;
    app.statusText =
        ok ? "Your game is ready. Pick up where you left off."
        : inst
            ? "Some game files need repair. Try again to restore them; your settings will be kept."
            : "Installs the game and required components, then takes you into Tamblewick.";
    const std::string notice = svc.rendererFallbackNotice(app.options.installDir);
    if (ok && !notice.empty()) app.statusText = notice;
    std::string prefix;
    // The update news goes in front of the status chosen above. With build B312 and alsoUpdated
    // "X" the text starts "Launcher updated to B312. Also updated X." and then goes on with "Your
    // game is ready."; without a launcher update it starts "Also updated X."
    if (app.launcherUpdated) {
        prefix = LauncherUpdatedText(r.alsoUpdated);
    } else if (!r.alsoUpdated.empty()) {
        prefix = "Also updated " + r.alsoUpdated + ".";
    }
    if (!prefix.empty()) app.statusText = prefix + " " + app.statusText;
    if (app.options.install || app.options.play) {
        // The start-up check consumes the wish; a later check does not start Play again.
        app.options.install = false;
        app.options.play = false;
        // The repair and reinstall options are passed on as they stand; only the install and play
        // wishes have been cleared.
        svc.startSetupJob(app.options.repair, false, app.options.reinstall);
    }
    return true;
}

// False when the window was destroyed.
bool FinishPlayerJob(const twlauncher::SetupFinished& r) {
    twlauncher::AppState& app = A();
    if (r.restartLauncher) {
        app.restartAtExit = true;
        DestroyLauncherWindow();
        return false;
    }
    const bool ok = r.error.empty();
    app.setupState = ok ? twlauncher::SetupState::Ready : twlauncher::SetupState::NeedsRepair;
    // Unlike the check, a failed job shows its own error text. The "Also updated" sentence is put
    // in front of it in either case.
    app.statusText = ok ? "Your game is installed and ready to play." : r.error;
    if (!r.alsoUpdated.empty()) {
        app.statusText = "Also updated " + r.alsoUpdated + ". " + app.statusText;
    }
    if (ok) twplatform::WriteInstallPathSetting(app.options.installDir);  // failure ignored
    app.exitCode = ok ? 0 : 1;
    // Tested last, so the install path and the exit code are already stored when the window goes.
    if (r.closeLauncher) {
        DestroyLauncherWindow();
        return false;
    }
    return true;
}

}  // namespace

QEvent::Type WorkerEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WorkerEvent::WorkerEvent(std::unique_ptr<twlauncher::WorkerMessage> record)
    : QEvent(EventType()), record_(std::move(record)) {
    // The counter is atomic because events are created on worker threads and destroyed on the
    // window thread.
    live_.fetch_add(1);
}

WorkerEvent::~WorkerEvent() { live_.fetch_sub(1); }

int WorkerEvent::LiveCount() { return live_.load(); }

WindowGate::WindowGate(QObject* parent) : QObject(parent) {}

WindowGate::~WindowGate() {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    if (g_gate == this) g_gate = nullptr;
    // Queued events (records and run requests) are destroyed by QObject's destructor after
    // this: records are freed, waiters are told false.
}

void WindowGate::customEvent(QEvent* e) {
    if (e->type() == WorkerEvent::EventType()) {
        // Take empties the event, so the record now belongs to the handler and the event's
        // destructor has nothing left to free.
        HandleWorkerMessage(static_cast<WorkerEvent*>(e)->Take());
    } else if (e->type() == RunEvent::EventType()) {
        static_cast<RunEvent*>(e)->Run();
    }
}

bool WindowMessageSink::Post(std::unique_ptr<twlauncher::WorkerMessage>& record) {
    if (!record) return false;
    // Held until the event is posted: the gate's destructor needs the same mutex, so the gate
    // cannot vanish between the test and the post.
    std::lock_guard<std::mutex> lock(g_gateMutex);
    if (!g_gate) return false;
    // The record is moved only here, after both tests, which is why a false result leaves it with
    // the caller. Qt's queue owns the event from now on.
    QCoreApplication::postEvent(g_gate, new WorkerEvent(std::move(record)));
    return true;
}

void AttachWindowGate(WindowGate* gate) {
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gate = gate;
    }
    // Set after the gate, so a worker that sees the new sink also finds a gate to post to. The
    // store is atomic because workers read the pointer from their own threads.
    std::atomic_store(&A().sink, std::shared_ptr<twlauncher::WorkerMessageSink>(
                                     std::make_shared<WindowMessageSink>()));
}

void DetachWindowGate() {
    // The sink goes first, so new posters find none. A worker that already holds the old sink then
    // fails in Post, because the gate is null.
    std::atomic_store(&A().sink, std::shared_ptr<twlauncher::WorkerMessageSink>());
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gate = nullptr;
}

void OnTicketRequest(const twlauncher::TicketRequest& record) {
    // The setup thread waits on the promise; this reference keeps it alive for the callback.
    std::shared_ptr<std::promise<twlauncher::Ticket>> promise = record.promise;
    if (!promise) return;
    // Refreshed before the test, so the decision does not rest on a name read earlier.
    RefreshSignedInUser();
    if (A().signedInUser.empty()) {
        twlauncher::DeliverTicket(promise, std::string(), std::string());
        return;
    }
    SetStatus("Signing you in to Tamblewick...");
    checkout::WebOptions options = MakeWebWindowOptions();
    // An empty override selects the default browser-profile folder for the ticket request.
    options.webViewFolderOverride.clear();
    checkout::RequestGameTicket(
        Win().mainWindow.data(),
        [promise](const std::string& login, const std::string& ticket) {
            twlauncher::DeliverTicket(promise, login, ticket);
        },
        options);
}

void HandleWorkerMessage(std::unique_ptr<twlauncher::WorkerMessage> record) {
    if (!record) return;
    using twlauncher::WorkerMessageType;
    // The casts are unchecked, so type() must match the record's real class. The references stay
    // valid throughout a handler, even one that destroys the window, because this function's
    // parameter owns the record.
    switch (record->type()) {
        case WorkerMessageType::SetupProgress:
            OnSetupProgress(static_cast<const twlauncher::SetupProgress&>(*record));
            break;
        case WorkerMessageType::SetupFinished:
            OnSetupFinished(static_cast<const twlauncher::SetupFinished&>(*record));
            break;
        case WorkerMessageType::ContentRefreshed:
            OnContentRefreshed(static_cast<const twlauncher::ContentRefreshed&>(*record).changed);
            break;
        case WorkerMessageType::FolderSize:
            OnFolderSize(static_cast<const twlauncher::FolderSize&>(*record).bytes);
            break;
        case WorkerMessageType::TicketRequest:
            OnTicketRequest(static_cast<const twlauncher::TicketRequest&>(*record));
            break;
    }
}

void OnSetupProgress(const twlauncher::SetupProgress& record) {
    twlauncher::AppState& app = A();
    app.progress = record.percent;
    // A report that changes only the percent does not repaint: the tick repaints the panel.
    if (record.text != app.statusText) SetStatus(record.text);
}

void OnSetupFinished(const twlauncher::SetupFinished& r) {
    twlauncher::AppState& app = A();
    // The worker is joined before its result is used, since the code below may start another job
    // or destroy the window.
    if (app.setupThread.joinable()) app.setupThread.join();
    if (app.closeAfterJob) {
        DestroyLauncherWindow();
        return;
    }
    app.installedKnown = true;
    app.installed = r.installed;
    app.installedVersion = r.version;
    app.stonemarkInstalled = r.stonemarkInstalled;
    app.mosslingInstalled = r.mosslingInstalled;
    app.stonemarkDiskBytes = r.stonemarkDiskBytes;
    app.mosslingDiskBytes = r.mosslingDiskBytes;
    // Both finishers return false once they have destroyed the window, and nothing below may run
    // then.
    const bool windowStays = app.checkOnly ? FinishCheckOnly(r) : FinishPlayerJob(r);
    if (!windowStays) return;
    if (app.installed) Services().startFolderSizeJob();
    LogStatus();
}

void OnContentRefreshed(bool changed) {
    A().contentRefreshRunning = false;
    // Called on its own line, not inside the condition, because it must also lower the refreshing
    // flag when changed is already true.
    const bool stale = Services().setRefreshingAndCheckStale(false);
    if (stale || changed) InvalidateWindow();
}

void OnFolderSize(std::uint64_t bytes) {
    twlauncher::AppState& app = A();
    app.folderBytes = bytes;
    // Lowered before the rerun starts; doing it afterwards would wipe out a mark set by the new
    // job. Requests noted in folderSizeRerun during a run lead to a single rerun, however many
    // there were.
    app.folderSizeRunning = false;
    if (app.folderSizeRerun) {
        app.folderSizeRerun = false;
        Services().startFolderSizeJob();
    }
    InvalidateWindow();
}

void ShowFoundGameStatus() {
    twlauncher::AppState& app = A();
    app.installedVersion = Services().getInstalledBuild(app.options.installDir);
    // The state stays NotInstalled although a game was found, as Play still has to update it. With
    // version "B300" the text reads "Found your game (B300) in this folder."; an empty version
    // drops the brackets.
    app.setupState = twlauncher::SetupState::NotInstalled;
    std::string text = "Found your game";
    if (!app.installedVersion.empty()) text += " (" + app.installedVersion + ")";
    text += " in this folder. Play updates it; Change... picks another folder.";
    app.statusText = text;
}

std::string LauncherUpdatedText(const std::string& alsoUpdated) {
    std::string text = "Launcher updated to " + twlauncher::BuildTag() + ".";
    if (!alsoUpdated.empty()) text += " Also updated " + alsoUpdated + ".";
    return text;
}

bool RunOnWindowThread(std::function<void()> fn) {
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    bool onWindowThread = false;
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        if (!g_gate) return false;
        onWindowThread = g_gate->thread() == QThread::currentThread();
        if (!onWindowThread) {
            // fn is moved away only on this path, so it is still whole for the direct call below.
            QCoreApplication::postEvent(g_gate, new RunEvent(std::move(fn), std::move(done)));
        }
    }
    if (onWindowThread) {
        // Waiting for our own queue would never end: run it here.
        fn();
        return true;
    }
    // Blocks until Run or the event's destructor sets the promise, so the caller must not hold a
    // lock that the window thread needs.
    return result.get();
}

}  // namespace lodestar
