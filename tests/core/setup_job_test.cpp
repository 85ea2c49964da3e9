/*
 * Runs the setup and folder-size jobs in a temporary folder and checks the records they post. The
 * fixture points the shared App() state at that folder and at a recording sink, so a test starts a
 * job, joins its worker and then reads the records by type. App() is global, so the options, flags
 * and sink are set again before each test, and workers are joined before the sink is dropped.
 */
#include "core/setup_job.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::App;

// Keeps every record the workers post, in order, as the window would receive them.
class RecordingSink : public twlauncher::WorkerMessageSink {
public:
    // The record comes by reference so that a refusal leaves ownership with the caller; only an
    // accepted record is moved out. Workers post from their own threads, hence the lock.
    bool Post(std::unique_ptr<twlauncher::WorkerMessage>& record) override {
        std::lock_guard lock(mutex_);
        if (refuse_) return false;
        records_.push_back(std::move(record));
        return true;
    }
    // Filters by dynamic type and keeps posting order, so back() is the latest record of that
    // type. The pointers stay owned by records_, which never drops an entry while the sink lives.
    template <class T>
    std::vector<const T*> All() {
        std::lock_guard lock(mutex_);
        std::vector<const T*> out;
        for (auto& r : records_) {
            if (auto* t = dynamic_cast<const T*>(r.get())) out.push_back(t);
        }
        return out;
    }
    bool refuse_ = false;

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<twlauncher::WorkerMessage>> records_;
};

class SetupJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        App().options = twlauncher::DefaultLauncherOptions();
        App().options.installDir = (dir_ / "game").string();
        App().options.noUpdate = true;  // no server here
        App().cancelRequested = false;
        App().quitting = false;
        sink_ = std::make_shared<RecordingSink>();
        App().sink = sink_;
    }
    void TearDown() override {
        // A fatal assertion can leave a worker running, so it is joined before its sink and folder
        // go away.
        if (App().setupThread.joinable()) App().setupThread.join();
        if (App().folderSizeThread.joinable()) App().folderSizeThread.join();
        App().sink.reset();
    }
    // The worker may already have ended when Busy is checked, so the check holds only if the
    // worker leaves setupState alone. Joining before the return lets callers read App() and the
    // records without a race.
    void RunJob(bool repair, bool checkOnly, bool reinstall) {
        twlauncher::StartSetupJob(repair, checkOnly, reinstall);
        ASSERT_TRUE(App().setupThread.joinable());
        EXPECT_EQ(App().setupState, twlauncher::SetupState::Busy);
        App().setupThread.join();
    }
    twtest::TempDir dir_;
    std::shared_ptr<RecordingSink> sink_;
};

TEST_F(SetupJobTest, EveryKindOfJobPostsExactlyOneFinish) {
    const struct {
        bool repair, checkOnly, reinstall, noLaunch;
        const char* status;
    } jobs[] = {
        {false, true, false, false, "Checking your game files..."},
        {false, false, false, false, "Checking for updates..."},
        {false, false, false, true, "Checking for updates..."},
        {true, false, false, false, "Preparing your installation..."},
        {true, false, true, false, "Preparing a fresh installation..."},
    };
    // The sink keeps records across jobs, so the expected total grows by one per row: 1 after the
    // first job, 5 after the last.
    size_t finishes = 0;
    for (const auto& j : jobs) {
        App().options.noLaunch = j.noLaunch;
        RunJob(j.repair, j.checkOnly, j.reinstall);
        EXPECT_EQ(App().statusText, j.status);
        auto done = sink_->All<twlauncher::SetupFinished>();
        ASSERT_EQ(done.size(), ++finishes) << j.status;
        EXPECT_FALSE(done.back()->error.empty()) << "nothing is installed here";
        EXPECT_FALSE(done.back()->closeLauncher);
        EXPECT_FALSE(done.back()->installed);
    }
}

TEST_F(SetupJobTest, ACancelBeforeTheUpdateEndsTheJobWithItsSentence) {
    twlauncher::SetupJobParams p;
    App().cancelRequested = true;
    // Runs on the test's own thread, so there is nothing to join.
    twlauncher::RunSetupJob(p);
    auto done = sink_->All<twlauncher::SetupFinished>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->error,
              "Setup cancelled. Your existing settings are safe. You can start setup again when ready.");
}

TEST_F(SetupJobTest, RepairReportsThatTheGameStartsNext) {
    RunJob(true, false, false);
    auto progress = sink_->All<twlauncher::SetupProgress>();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()->percent, 100);
    EXPECT_EQ(progress.back()->text, "Ready. Starting Tamblewick...");
}

TEST_F(SetupJobTest, RecordsThatCannotBePostedAreFreedByThePoster) {
    sink_->refuse_ = true;
    RunJob(false, true, false);  // would leak or crash under the sanitizers if mishandled
    EXPECT_TRUE(sink_->All<twlauncher::SetupFinished>().empty());
}

TEST_F(SetupJobTest, FolderSizeCountsFilesButNeverFollowsLinks) {
    twtest::WriteFile(dir_ / "game" / "a.bin", std::string(1000, 'a'));
    twtest::WriteFile(dir_ / "game" / "sub" / "b.bin", std::string(234, 'b'));
    twtest::WriteFile(dir_ / "big" / "huge.bin", std::string(100000, 'h'));
    fs::create_directory_symlink(dir_ / "big", dir_ / "game" / "link-to-big");
    fs::create_symlink(dir_ / "big" / "huge.bin", dir_ / "game" / "file-link");
    std::uint64_t total = 0;
    twlauncher::MeasureFolderSize(dir_ / "game", total);
    // 1000 + 234 bytes; following either link would add the 100000 of huge.bin.
    EXPECT_EQ(total, 1234u);

    twlauncher::StartFolderSizeJob();
    twlauncher::StartFolderSizeJob();  // collapses into one rerun
    EXPECT_TRUE(App().folderSizeRerun);
    App().folderSizeThread.join();
    auto sizes = sink_->All<twlauncher::FolderSize>();
    // Two starts but one record: the second start only set the rerun flag, and the worker did not
    // loop on it.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0]->bytes, 1234u);
    // SetUp does not reset these two flags, so they are cleared here to keep them from reaching a
    // later test through App().
    App().folderSizeRunning = false;
    App().folderSizeRerun = false;
}

}  // namespace
