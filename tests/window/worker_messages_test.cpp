// Worker records reach the window thread as events, are freed exactly once, and their handlers
// set the state and status the way each job's end asks for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/setup_job.h"
#include "core/window_services.h"
#include "platform/settings.h"
#include "tests/support/temp_dir.h"
#include "window/worker_events.h"
#include "window_test_support.h"

namespace lodestar {
namespace {

using twlauncher::App;
using twlauncher::SetupState;

// Exercises the route from a worker thread to the window: a record handed to PostToWindow waits as
// an event at the WindowGate, and its handler runs when the test flushes the gate's queue, so each
// test decides when the application state changes. The fixture puts recorders in place of the
// services that start setup jobs and folder scans, and its tear-down checks that no event is still
// alive. Tests that wait for another thread keep flushing the gate meanwhile, because that thread
// may itself be waiting for the window thread.
std::unique_ptr<twlauncher::WorkerMessage> Progress(int percent, const std::string& text) {
    auto r = std::make_unique<twlauncher::SetupProgress>();
    r->percent = percent;
    r->text = text;
    return r;
}

class WorkerMessages : public ::testing::Test {
  protected:
    // The order matters: ResetWindowWorld puts the services back to their defaults, so the
    // recorders are installed after it. The config folder and the install folder both lie in the
    // temporary directory, which keeps one test's settings away from the next.
    void SetUp() override {
        twtest::EnsureApp();
        twtest::ResetWindowWorld();
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        App().options.installDir = (dir / "game").string();
        Services().startSetupJob = [this](bool repair, bool checkOnly, bool reinstall) {
            jobs.emplace_back(repair, checkOnly, reinstall);
        };
        Services().startFolderSizeJob = [this] { ++folderScans; };
        // A raw pointer, because some tests delete the gate themselves in the middle. Such a test
        // sets it to null or to a new gate, so that the tear-down's delete stays valid.
        gate = new WindowGate();
        AttachWindowGate(gate);
    }
    // Detaches before deleting, so that no post can aim at a gate being destroyed. Qt deletes the
    // events still queued for an object when the object dies, which is why the live count is read
    // only after the delete.
    void TearDown() override {
        DetachWindowGate();
        delete gate;
        EXPECT_EQ(WorkerEvent::LiveCount(), 0) << "every record was freed";
    }
    // Runs the handlers of the events queued for the gate at once, on the calling thread, without
    // an event loop. Call it on the thread that created the gate.
    void Deliver() { QCoreApplication::sendPostedEvents(gate); }
    // Posts one finish record and delivers it.
    void Finish(twlauncher::SetupFinished r) {
        // PostToWindow takes a reference to a pointer of the base type, so the record needs a
        // named base pointer; a pointer to the derived type would not bind.
        std::unique_ptr<twlauncher::WorkerMessage> m =
            std::make_unique<twlauncher::SetupFinished>(std::move(r));
        // A failed ASSERT here leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(twlauncher::PostToWindow(m));
        Deliver();
    }

    twtest::TempDir dir;
    WindowGate* gate = nullptr;
    // One entry per requested job, in the order repair, checkOnly, reinstall.
    std::vector<std::tuple<bool, bool, bool>> jobs;
    int folderScans = 0;
};

TEST_F(WorkerMessages, PostedRecordsBelongToTheWindowAndAreFreedOnce) {
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                auto record = Progress(i, "Downloading " + std::to_string(t));
                EXPECT_TRUE(twlauncher::PostToWindow(record));
                EXPECT_EQ(record, nullptr) << "a posted record is no longer the poster's";
            }
        });
    }
    // With all posters joined before the delivery, the count below is exact: 4 threads times 50
    // records make 200 waiting events.
    for (auto& th : threads) th.join();
    EXPECT_EQ(WorkerEvent::LiveCount(), kThreads * kEach);
    Deliver();
    EXPECT_EQ(WorkerEvent::LiveCount(), 0);
    // Each thread posts 0 to 49 in order, and Qt keeps the posting order for one receiver.
    // Whichever thread posted last, the last record handled therefore carries 49.
    EXPECT_EQ(App().progress, kEach - 1);
}

TEST_F(WorkerMessages, AFailedPostLeavesTheRecordWithItsPoster) {
    // Without an attached gate the post returns false and must leave the caller's pointer alone;
    // the percent of 5 shows that the record itself is still intact.
    DetachWindowGate();
    auto record = Progress(5, "x");
    EXPECT_FALSE(twlauncher::PostToWindow(record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<twlauncher::SetupProgress&>(*record).percent, 5);
}

TEST_F(WorkerMessages, RecordsStillQueuedWhenTheWindowGoesAreFreed) {
    for (int i = 0; i < 3; ++i) {
        auto record = Progress(i, "queued");
        ASSERT_TRUE(twlauncher::PostToWindow(record));
    }
    EXPECT_EQ(WorkerEvent::LiveCount(), 3);
    DetachWindowGate();
    delete gate;
    // Null makes the second delete in the tear-down do nothing.
    gate = nullptr;
    EXPECT_EQ(WorkerEvent::LiveCount(), 0);
    // The status text would be "queued" if deleting the gate had delivered the events instead of
    // dropping them.
    EXPECT_NE(App().statusText, "queued") << "never handled";
}

TEST_F(WorkerMessages, ProgressRepaintsOnlyForANewText) {
    // The percentage is taken from every record, but a log entry is made only when the text
    // changes: three records end at 30 percent with two entries.
    for (auto [percent, text] : std::vector<std::pair<int, std::string>>{
             {10, "Downloading"}, {20, "Downloading"}, {30, "Checking files"}}) {
        auto r = Progress(percent, text);
        twlauncher::PostToWindow(r);
    }
    Deliver();
    EXPECT_EQ(App().progress, 30);
    ASSERT_EQ(App().activityLog.size(), 2u) << "the same text twice is one entry";
    // The first ten characters of an entry come before the message text and are left out of the
    // comparison.
    EXPECT_EQ(App().activityLog[0].substr(10), "Downloading");
    EXPECT_EQ(App().activityLog[1].substr(10), "Checking files");
}

TEST_F(WorkerMessages, ExactlyOneFinishPerJob) {
    // The real setup job, a start-up check of an empty folder.
    ResetServices();
    // Atomic because the sink is called on the setup thread while this thread reads the count.
    std::atomic<int> finishes{0};
    struct CountingSink : twlauncher::WorkerMessageSink {
        std::atomic<int>* finishes;
        WindowMessageSink inner;
        bool Post(std::unique_ptr<twlauncher::WorkerMessage>& r) override {
            // Counts before forwarding: a successful inner post takes the record, and r would be
            // null afterwards.
            if (r && r->type() == twlauncher::WorkerMessageType::SetupFinished) ++*finishes;
            return inner.Post(r);
        }
    };
    auto sink = std::make_shared<CountingSink>();
    sink->finishes = &finishes;
    // Replaces the sink that attaching the gate installed. The store is atomic because worker
    // threads may read the shared pointer at the same time.
    std::atomic_store(&App().sink, std::shared_ptr<twlauncher::WorkerMessageSink>(sink));

    twlauncher::StartSetupJob(false, true, false);
    EXPECT_EQ(App().setupState, SetupState::Busy);
    twlauncher::StartSetupJob(false, false, false);  // refused: one job at a time
    // Waits at most 500 times 10 ms, about five seconds. The state leaves Busy only in the finish
    // handler, which needs Deliver on this thread, so sleeping alone would never end the wait
    // early.
    for (int i = 0; i < 500 && App().setupState == SetupState::Busy; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Deliver();
    }
    // Had the second StartSetupJob been accepted, there would be a second finish to count.
    EXPECT_EQ(finishes.load(), 1);
    EXPECT_FALSE(App().setupThread.joinable()) << "the finish joined the job";
    EXPECT_EQ(App().setupState, SetupState::NotInstalled);
    EXPECT_EQ(App().statusText,
              "Installs the game and required components, then takes you into Tamblewick.");
}

TEST_F(WorkerMessages, CheckOnlyFinishSetsStateAndStatus) {
    // An empty error alone makes the state Ready, even in the first row, where no installed folder
    // is reported. With an error, the folder decides between NeedsRepair and NotInstalled.
    struct Case {
        std::string error;
        bool installedFolder;
        SetupState state;
        const char* status;
    } cases[] = {
        {"", false, SetupState::Ready, "Your game is ready. Pick up where you left off."},
        {"A game file is missing.", true, SetupState::NeedsRepair,
         "Some game files need repair. Try again to restore them; your settings will be kept."},
        {"A game file is missing.", false, SetupState::NotInstalled,
         "Installs the game and required components, then takes you into Tamblewick."},
    };
    for (const Case& c : cases) {
        Services().detectInstallation = [&](const std::string&) { return c.installedFolder; };
        // Set again in each round, because the finish handler clears it.
        App().checkOnly = true;
        twlauncher::SetupFinished r;
        r.error = c.error;
        r.installed = c.installedFolder;
        r.version = "1.2";
        Finish(r);
        EXPECT_EQ(App().setupState, c.state) << c.error;
        EXPECT_EQ(App().statusText, c.status);
        EXPECT_FALSE(App().checkOnly);
        EXPECT_TRUE(App().installedKnown);
        EXPECT_EQ(App().installedVersion, "1.2");
    }
    // Two of the rows carry an error, yet the code stays 0; a player job that fails sets it to 1.
    EXPECT_EQ(App().exitCode, 0) << "checks never set the exit code";
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(folderScans, 1) << "one scan for the one installed result";
}

TEST_F(WorkerMessages, CheckWithPlayStartsThePlayJobOnce) {
    App().options.play = true;
    App().checkOnly = true;
    App().launcherUpdated = true;
    twlauncher::SetupFinished r;
    r.alsoUpdated = "Play Tamblewick (2).exe";
    Finish(r);
    // An ASSERT, because the next line reads jobs[0].
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::make_tuple(false, false, false));
    // The handler clears the play option as it starts the job; that is what keeps the second check
    // below from starting another.
    EXPECT_FALSE(App().options.play);
    EXPECT_EQ(App().statusText,
              "Launcher updated to B312. Also updated Play Tamblewick (2).exe. "
              "Your game is ready. Pick up where you left off.");
    App().checkOnly = true;
    App().launcherUpdated = false;
    Finish(twlauncher::SetupFinished{});
    EXPECT_EQ(jobs.size(), 1u) << "a later check does not start Play again";
}

TEST_F(WorkerMessages, PlayerJobWritesTheInstallFolderOnlyOnSuccess) {
    // checkOnly is still false from the reset, so both finishes here are treated as the end of a
    // player's job, not of a check.
    twlauncher::SetupFinished failed;
    failed.error = "The download failed.";
    Finish(failed);
    EXPECT_EQ(App().exitCode, 1);
    EXPECT_EQ(App().setupState, SetupState::NeedsRepair);
    EXPECT_EQ(App().statusText, "The download failed.");
    EXPECT_FALSE(twplatform::ReadInstallPathSetting().has_value());

    twlauncher::SetupFinished ok;
    ok.alsoUpdated = "copy.exe";
    Finish(ok);
    // The success sets the code back from the 1 that the failure left.
    EXPECT_EQ(App().exitCode, 0);
    EXPECT_EQ(App().setupState, SetupState::Ready);
    EXPECT_EQ(App().statusText, "Also updated copy.exe. Your game is installed and ready to play.");
    EXPECT_EQ(twplatform::ReadInstallPathSetting().value_or(""), App().options.installDir);
}

TEST_F(WorkerMessages, FinishesThatCloseTheWindow) {
    // Rows two and three differ only in checkOnly: a restart found by a check also sets
    // restartWithoutPlay, while one met during a player job leaves it false.
    struct Case {
        bool closeAfterJob, checkOnly, restart, closeLauncher;
        bool restartAtExit, withoutPlay;
        int exitCode;
    } cases[] = {
        {true, false, false, false, false, false, 0},  // closed during the job
        {false, true, true, false, true, true, 0},     // launcher update found by the check
        {false, false, true, false, true, false, 0},   // launcher update in a player job
        {false, false, false, true, false, false, 0},  // the game started
    };
    for (const Case& c : cases) {
        twtest::ResetWindowWorld();
        gate = nullptr;
        Win().mainWindow = new LauncherWindow(QSize(1280, 820));
        // The window is the gate's parent and destroys it along with itself, so the test must not
        // delete this gate.
        gate = new WindowGate(Win().mainWindow);
        AttachWindowGate(gate);
        App().closeAfterJob = c.closeAfterJob;
        App().checkOnly = c.checkOnly;
        // A QPointer turns null when its object is destroyed, so it can be asked about the gate
        // after the raw pointer has gone stale.
        QPointer<WindowGate> watch = gate;
        twlauncher::SetupFinished r;
        r.restartLauncher = c.restart;
        r.closeLauncher = c.closeLauncher;
        r.error = "";
        Finish(r);
        EXPECT_TRUE(Win().mainWindow.isNull());
        EXPECT_EQ(App().restartAtExit, c.restartAtExit);
        EXPECT_EQ(App().restartWithoutPlay, c.withoutPlay);
        EXPECT_EQ(App().exitCode, c.exitCode);
        EXPECT_EQ(App().sink, nullptr) << "the sink goes before the window";
        // No event loop runs here, so deletions put off with deleteLater happen only when they are
        // sent explicitly like this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
        if (c.closeAfterJob) {
            EXPECT_FALSE(twplatform::ReadInstallPathSetting().has_value())
                << "a window closed during the job writes nothing";
        }
        // The previous gate died with its window; the tear-down needs a live one to delete.
        gate = new WindowGate();
        AttachWindowGate(gate);
    }
}

TEST_F(WorkerMessages, FolderSizeRerunsOnceAndContentRefreshClearsItsFlag) {
    App().folderSizeRunning = true;
    // Stands for a scan that was asked for while another was running. The finished scan starts
    // exactly one more and clears the flag, and the recorder only counts it.
    App().folderSizeRerun = true;
    auto f = std::make_unique<twlauncher::FolderSize>();
    f->bytes = 123456;
    std::unique_ptr<twlauncher::WorkerMessage> m = std::move(f);
    twlauncher::PostToWindow(m);
    Deliver();
    EXPECT_EQ(App().folderBytes, 123456u);
    EXPECT_FALSE(App().folderSizeRunning);
    EXPECT_FALSE(App().folderSizeRerun);
    EXPECT_EQ(folderScans, 1);

    App().contentRefreshRunning = true;
    std::unique_ptr<twlauncher::WorkerMessage> c = std::make_unique<twlauncher::ContentRefreshed>();
    twlauncher::PostToWindow(c);
    Deliver();
    EXPECT_FALSE(App().contentRefreshRunning);
}

TEST_F(WorkerMessages, TicketRequestsAreAnswered) {
    auto request = [] {
        auto r = std::make_unique<twlauncher::TicketRequest>();
        // The promise is shared, so an answer can still be given after the record that carried it
        // has been freed.
        r->promise = std::make_shared<std::promise<twlauncher::Ticket>>();
        return r;
    };
    auto signedOut = request();
    // Taken before the post, which gives the record away.
    auto answer = signedOut->promise->get_future();
    std::unique_ptr<twlauncher::WorkerMessage> m = std::move(signedOut);
    twlauncher::PostToWindow(m);
    Deliver();
    // A zero wait only polls. It is an ASSERT because get() on an unanswered request would block
    // the test for good.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ticket.empty());
    EXPECT_TRUE(App().activityLog.empty()) << "no status text while signed out";

    checkout::WebHost().getSignedInName = [](const QString&) { return QStringLiteral("jo"); };
    // Keeps the callback instead of calling it, which imitates a sign-in that takes its time.
    std::function<void(const std::string&, const std::string&)> held;
    checkout::WebHost().requestGameTicket =
        [&](QWidget*, std::function<void(const std::string&, const std::string&)> cb,
            const checkout::WebOptions&) { held = std::move(cb); };
    auto signedIn = request();
    auto later = signedIn->promise->get_future();
    m = std::move(signedIn);
    twlauncher::PostToWindow(m);
    Deliver();
    EXPECT_EQ(App().statusText, "Signing you in to Tamblewick...");
    ASSERT_TRUE(held);
    // The handler has returned without an answer, so the window thread does not block while the
    // sign-in is under way; calling the held callback completes the promise.
    EXPECT_EQ(later.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    held("jo", "T-123");
    const twlauncher::Ticket t = later.get();
    EXPECT_EQ(t.login, "jo");
    EXPECT_EQ(t.ticket, "T-123");
}

TEST_F(WorkerMessages, RunOnWindowThreadRunsThereOrGivesUp) {
    const auto windowThread = std::this_thread::get_id();
    std::thread::id ranOn;
    // -1 means no answer yet; the bool that RunOnWindowThread returns becomes 1 or 0.
    std::atomic<int> result{-1};
    std::thread worker(
        [&] { result = RunOnWindowThread([&] { ranOn = std::this_thread::get_id(); }); });
    // The worker is blocked until its function has run here, so joining it before flushing the
    // gate would deadlock.
    while (result.load() == -1) {
        QCoreApplication::sendPostedEvents(gate);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(ranOn, windowThread);

    bool ranHere = false;
    // A call made on the window thread must run directly: if it queued an event and waited, nobody
    // would be left to deliver it.
    EXPECT_TRUE(RunOnWindowThread([&] { ranHere = true; })) << "on the window thread: at once";
    EXPECT_TRUE(ranHere);

    // A request still queued when the window goes is answered false: no deadlock at shutdown.
    result = -1;
    bool ran = false;
    std::thread waiting([&] { result = RunOnWindowThread([&] { ran = true; }); });
    // The body runs at most once because of the break. If the request has not been queued after 20
    // ms, it finds no gate and is answered false as well, so the result is the same.
    while (QCoreApplication::instance() && result.load() == -1) {
        // Wait until the request is queued, then take the window away.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DetachWindowGate();
        delete gate;
        gate = nullptr;
        break;
    }
    waiting.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(RunOnWindowThread([] {})) << "no window: false at once";
    gate = new WindowGate();
}

}  // namespace
}  // namespace lodestar

namespace lodestar {
namespace {

TEST_F(WorkerMessages, TheGameLoaderRunsOnTheWindowThreadWhileTheSetupThreadWaits) {
    const auto windowThread = std::this_thread::get_id();
    std::thread::id ranOn;
    checkout::WebHost().runGameLoaderWindow = [&](QWidget*, std::uint32_t pid, int timeoutMs) {
        ranOn = std::this_thread::get_id();
        // Returns 0 only if both arguments arrive unchanged, so the result check below also covers
        // how they are passed on.
        return pid == 42 && timeoutMs == 120000 ? 0 : 1;
    };
    // Must follow the assignment above: registering offers runGameLoader only when the web host
    // has a loader, as the second registration at the end shows.
    RegisterWindowServices();
    ASSERT_TRUE(twlauncher::Window().runGameLoader);
    std::atomic<int> result{-1};
    std::thread setup([&] { result = twlauncher::Window().runGameLoader(42, 120000); });
    // The setup thread sits in runGameLoader until the window thread has run the loader, so this
    // thread must keep flushing the gate.
    while (result.load() == -1) {
        QCoreApplication::sendPostedEvents(gate);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    setup.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(ranOn, windowThread);

    DetachWindowGate();
    // Without a gate the call returns 3 at once, a value that the loader stub above never gives.
    EXPECT_EQ(twlauncher::Window().runGameLoader(42, 120000), 3)
        << "with the window gone the wait ends as a time-out";
    checkout::WebHost().runGameLoaderWindow = nullptr;
    RegisterWindowServices();
    EXPECT_FALSE(twlauncher::Window().runGameLoader) << "no loader: the game start goes without";
}

}  // namespace
}  // namespace lodestar
