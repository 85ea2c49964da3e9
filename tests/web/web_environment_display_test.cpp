// The browser environment shared by the web windows, and what a page's scripts may print: each
// test runs in a process of its own, so each starts before any environment exists.
#include "web/web_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <cstdio>
#include <mutex>

#include "tests/support/temp_dir.h"
#include "web/web_page.h"
#include "web/web_window.h"
#include "web_site_fixture.h"
#include "web_test_support.h"

namespace {

using namespace checkout;
using twtest::PumpUntil;
using twtest::SiteUrl;

// The process's stderr (and so that of the engine's helper processes, which inherit it) goes
// to a file from before the engine starts; the file is copied to stdout at the end.
class StderrToFile : public ::testing::Environment {
  public:
    static StderrToFile* Get() { return instance_; }
    void SetUp() override {
        instance_ = this;
        std::fflush(stderr);
        saved_ = ::dup(2);
        std::FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ::dup2(::fileno(f), 2);
        std::fclose(f);
    }
    void TearDown() override {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::fputs(Text().c_str(), stdout);
        instance_ = nullptr;
    }
    std::string Text() const {
        std::fflush(stderr);
        return twtest::ReadFile(path_);
    }

  private:
    static inline StderrToFile* instance_ = nullptr;
    twtest::TempDir dir_;
    std::filesystem::path path_ = dir_.path() / "stderr.txt";
    int saved_ = -1;
};

::testing::Environment* const kStderr = ::testing::AddGlobalTestEnvironment(new StderrToFile);
::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new twtest::WebSiteWorld);

// Every Qt message of the process while it lives.
class QtMessages {
  public:
    QtMessages() {
        current_ = this;
        previous_ = qInstallMessageHandler(&QtMessages::Handle);
    }
    ~QtMessages() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QString Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

  private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (current_) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->text_ += QString::fromUtf8(context.category ? context.category : "") +
                               QLatin1Char(' ') + message + QLatin1Char('\n');
        }
        if (current_ && current_->previous_) current_->previous_(type, context, message);
    }
    static inline QtMessages* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    QString text_;
};

class WebEnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world_ = twtest::WebSiteWorld::Get();
        owner_ = std::make_unique<QWidget>();
        owner_->resize(1000, 700);
        owner_->move(100, 100);
        owner_->show();
        world_->server().ClearLog();
    }
    void TearDown() override {
        CloseAllWebWindows();
        twtest::Pump(100);
        world_->server().ClearFaults();
        owner_.reset();
    }

    twtest::WebSiteWorld* world_ = nullptr;
    std::unique_ptr<QWidget> owner_;
};

TEST_F(WebEnvironmentTest, WindowsWaitingOnOneCreationAreAnsweredInOrderWithOneProfile) {
    ASSERT_EQ(SharedEnvironment(), nullptr);
    const QString folder = GetWebViewDataFolder(QString());
    ASSERT_FALSE(folder.isEmpty());
    // Callers of our own between the windows show the order the waiters are answered in.
    std::vector<std::pair<int, QWebEngineProfile*>> answers;
    auto caller = [&](int n) {
        return [&answers, n](QWebEngineProfile* p) { answers.emplace_back(n, p); };
    };
    ASSERT_TRUE(GetOrCreateEnvironment(folder, caller(1)));
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"), {}, WebOptions{}));
    ASSERT_TRUE(GetOrCreateEnvironment(folder, caller(2)));
    bool ticketAnswered = false;
    web::RequestGameTicket(owner_.get(),
                           [&](const std::string&, const std::string&) { ticketAnswered = true; },
                           WebOptions{});
    ASSERT_TRUE(GetOrCreateEnvironment(folder, caller(3)));
    ASSERT_EQ(OpenWebWindows().size(), 2u);
    // The creation completes through the event loop: nobody is answered while asking.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(SharedEnvironment(), nullptr);

    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }));
    QWebEngineProfile* shared = SharedEnvironment();
    ASSERT_NE(shared, nullptr);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].first, int(i) + 1);
        EXPECT_EQ(answers[i].second, shared) << answers[i].first;
    }
    EXPECT_EQ(shared->persistentStoragePath(), folder);
    // Both windows' pages are made on that one profile.
    ASSERT_TRUE(PumpUntil([] {
        const std::vector<WebWindowInfo> open = OpenWebWindows();
        return open.size() == 2 && open[0].page && open[1].page;
    }));
    for (const WebWindowInfo& i : OpenWebWindows()) {
        EXPECT_EQ(i.page->profile(), shared) << (i.ticketMode ? "ticket window" : "checkout window");
    }

    // Once made, the same folder is answered at once; another folder gets a profile of its own.
    QWebEngineProfile* again = nullptr;
    ASSERT_TRUE(GetOrCreateEnvironment(folder, [&](QWebEngineProfile* p) { again = p; }));
    EXPECT_EQ(again, shared);
    twtest::TempDir other;
    const QString otherFolder = QString::fromStdString((other.path() / "WebView2").string());
    QWebEngineProfile* own = nullptr;
    bool ownAnswered = false;
    ASSERT_TRUE(GetOrCreateEnvironment(otherFolder, [&](QWebEngineProfile* p) {
        own = p;
        ownAnswered = true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return ownAnswered; }));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->persistentStoragePath(), otherFolder);
    EXPECT_EQ(SharedEnvironment(), shared);
    EXPECT_FALSE(GetOrCreateEnvironment(QString(), caller(4)));
    EXPECT_TRUE(PumpUntil([&] { return ticketAnswered; }));
    EXPECT_EQ(answers.size(), 3u);
}

TEST_F(WebEnvironmentTest, PageConsoleMessagesReachNoLog) {
    const std::string secret = "tw-console-secret-7Hq2ZpXw";
    // A site page whose scripts print at every level, the last line once it has printed.
    const std::string page =
        "<html><body><h1>Console</h1><script>"
        "console.log('log " + secret + "');console.info('info " + secret + "');"
        "console.warn('warn " + secret + "');console.error('error " + secret + "');"
        "console.debug('debug " + secret + "');"
        "setTimeout(function(){throw new Error('thrown " + secret + "');},0);"
        "setTimeout(function(){document.body.setAttribute('data-done','1');},50);"
        "</script></body></html>";
    world_->server().SetFaults(
        R"({"/zenith/console": {"body": ")" + page +
        R"(", "headers": {"Content-Type": "text/html; charset=utf-8"}}})");
    QtMessages messages;
    QStringList logged;
    WebOptions o;
    o.log = [&](const QString& line) { logged.push_back(line); };
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/console?launcher=1"), {}, o));
    QWebEnginePage* webPage = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (const WebWindowInfo& i : OpenWebWindows()) webPage = i.page;
        return webPage && webPage->url().path() == QLatin1String("/zenith/console") &&
               !webPage->isLoading();
    }));
    ASSERT_TRUE(PumpUntil([&] {
        return twtest::RunScript(webPage, QStringLiteral("document.body.getAttribute('data-done')"))
                   .toString() == QLatin1String("1");
    }));
    // A script run in the page prints through the same console.
    twtest::RunScript(webPage, QStringLiteral("console.error('script %1'); 1")
                                   .arg(QString::fromStdString(secret)));
    twtest::Pump(1000);

    EXPECT_FALSE(logged.join(QLatin1Char('\n')).contains(QString::fromStdString(secret)));
    EXPECT_FALSE(messages.Text().contains(QString::fromStdString(secret))) << messages.Text().toStdString();
    const std::string err = StderrToFile::Get()->Text();
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
}

}  // namespace
