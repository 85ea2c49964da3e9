// The web window in the real browser engine against the local HTTPS site: signing in, the
// stored sign-in's post, the navigation policy with hostile pages, the payment flow and its
// popup, purchase confirmation, the game ticket and sign-out.
#include "web/web_window.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>

#include "tests/support/temp_dir.h"
#include "web/loader_painter.h"
#include "web/stored_sign_in.h"
#include "web/web_page.h"
#include "web_site_fixture.h"
#include "web_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace checkout;
using twtest::PumpUntil;
using twtest::SiteUrl;

::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new twtest::WebSiteWorld);

const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ-_01234";

class WebWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world_ = twtest::WebSiteWorld::Get();
        owner_ = std::make_unique<QWidget>();
        owner_->setWindowTitle(QStringLiteral("launcher"));
        owner_->resize(1000, 700);
        owner_->move(100, 100);
        owner_->show();
        // A clean start: no cookies, no sign-in files, no recorded opens.
        int count = -2;
        web::SignOutWeb(owner_.get(), QString(), [&](int n) { count = n; }, QString(), QString());
        ASSERT_TRUE(PumpUntil([&] { return count != -2; }));
        ResetExternalOpensForTests();
        world_->ClearOpened();
        world_->server().ClearLog();
    }
    void TearDown() override {
        CloseAllWebWindows();
        twtest::Pump(100);
        owner_.reset();
    }
    // The one sign-in or checkout window's page, once its view is set up and has loaded.
    QWebEnginePage* CurrentPage() {
        QWebEnginePage* page = nullptr;
        PumpUntil([&] {
            for (const WebWindowInfo& i : OpenWebWindows()) {
                if (i.widget == CurrentWebWindow()) page = i.page;
            }
            return page != nullptr;
        });
        return page;
    }
    WebWindowInfo Info(QWidget* widget) {
        for (const WebWindowInfo& i : OpenWebWindows()) {
            if (i.widget == widget) return i;
        }
        return {};
    }
    // The page has loaded and shows (the loader may hold the purchase page a moment).
    bool WaitForPath(QWebEnginePage* page, const QString& path) {
        return PumpUntil([&] {
            if (page->url().path() != path || page->isLoading()) return false;
            for (const WebWindowInfo& i : OpenWebWindows()) {
                if (i.page == page && i.loaderVisible) return false;
            }
            return true;
        });
    }
    bool WaitForOpened(std::size_t n) {
        return PumpUntil([&] { return world_->Opened().size() >= n; }, 8000);
    }
    // A real mouse click on the element, so the engine sees the player's gesture.
    void ClickElement(QWebEnginePage* page, const char* id) {
        // The view's input widget comes with its first frame.
        QWebEngineView* shown = QWebEngineView::forPage(page);
        ASSERT_TRUE(PumpUntil([&] { return shown && shown->isVisible() && shown->focusProxy(); }));
        twtest::Pump(300);
        const QVariantList r = twtest::RunScript(page, QStringLiteral(
            "(function(){var b=document.getElementById('%1').getBoundingClientRect();"
            "return [b.left+b.width/2,b.top+b.height/2];})()").arg(QLatin1String(id))).toList();
        ASSERT_EQ(r.size(), 2);
        QWebEngineView* view = QWebEngineView::forPage(page);
        ASSERT_NE(view, nullptr);
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPoint at(int(r[0].toDouble()), int(r[1].toDouble()));
        QTest::mouseMove(target, at);
        twtest::Pump(50);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    twtest::WebSiteWorld* world_ = nullptr;
    std::unique_ptr<QWidget> owner_;
};

TEST_F(WebWindowTest, SignInWindowSignsInAndClosesItself) {
    std::vector<Outcome> outcomes;
    int changed = 0;
    WebOptions o;
    o.signIn = true;
    o.signedInChanged = [&] { ++changed; };
    // A stored token is never posted by a sign-in window.
    ASSERT_TRUE(twtest::WriteStoredSignIn(world_->dataFolder(), kToken));
    const QString address = SiteUrl("/login/?_xfRedirect=https%3A%2F%2F") +
                            QString::fromUtf8(twbuild::kSiteHost) +
                            QStringLiteral("%2Fzenith%2F%3Flauncher%3D1");
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), address, [&](Outcome x) { outcomes.push_back(x); }, o));
    QWidget* window = CurrentWebWindow();
    ASSERT_NE(window, nullptr);
    QWebEnginePage* page = CurrentPage();
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/login/")));
    twtest::Pump(300);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sign in \u2014 ") + QString::fromUtf8(twbuild::kSiteHost));
    EXPECT_EQ(window->size(), QSize(960, 600));
    twtest::SaveScreenshot(window, "web-window-sign-in");

    // A second request brings this window forward and drops its callback.
    bool dropped = true;
    EXPECT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"),
                                   [&](Outcome) { dropped = false; }, WebOptions{}));

    twtest::RunScript(page, QStringLiteral("document.getElementById('signin').submit()"));
    ASSERT_TRUE(PumpUntil([&] { return outcomes.size() == 1; })) << "the window did not close";
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Closed});
    EXPECT_GE(changed, 1);
    EXPECT_EQ(ReadWebUserName(QString::fromStdString(world_->dataFolder().string())),
              QStringLiteral("Player One"));
    EXPECT_EQ(world_->server().CountRequests("/zenith/launcher-signin"), 0);
    twtest::Pump(200);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(WebWindowTest, CheckoutPostsTheStoredTokenOnceAndPolicyHoldsOnHostilePages) {
    ASSERT_TRUE(twtest::WriteStoredSignIn(world_->dataFolder(), kToken));
    std::vector<Outcome> outcomes;
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"),
                                   [&](Outcome x) { outcomes.push_back(x); }, WebOptions{}));
    QWidget* window = CurrentWebWindow();
    QWebEnginePage* page = CurrentPage();
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/buy")));
    const auto posts = world_->server().RequestsFor("/zenith/launcher-signin");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "token=" + kToken + "&to=%2Fzenith%2Fbuy%3Flauncher%3D1");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Secure checkout \u2014 ") + QString::fromUtf8(twbuild::kSiteHost));
    EXPECT_EQ(window->size(), QSize(560, 780));
    ASSERT_TRUE(PumpUntil([&] {
        return ReadWebUserName(QString::fromStdString(world_->dataFolder().string())) ==
               QLatin1String("Token Player");
    }));
    twtest::Pump(1700);  // the loader's hold on the purchase page
    EXPECT_FALSE(Info(window).loaderVisible);
    twtest::SaveScreenshot(window, "web-window-checkout");

    // Refused: a script navigation, a redirect and a form post to pages outside the areas.
    twtest::RunScript(page, QStringLiteral("location.href='/forums/'"));
    ASSERT_TRUE(WaitForOpened(1));
    EXPECT_EQ(world_->Opened().back(), SiteUrl("/forums/").toStdString());
    ResetExternalOpensForTests();
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/to-forum'"));
    ASSERT_TRUE(WaitForOpened(2));
    EXPECT_EQ(world_->Opened().back(), SiteUrl("/forums/").toStdString());
    ResetExternalOpensForTests();
    twtest::RunScript(page, QStringLiteral("document.getElementById('form').submit()"));
    ASSERT_TRUE(WaitForOpened(3));
    EXPECT_EQ(world_->server().CountRequests("/forums/post"), 0);
    // A popup of a site page goes to the browser; no window appears.
    ResetExternalOpensForTests();
    const std::size_t windows = OpenWebWindows().size();
    ClickElement(page, "popup");
    ASSERT_TRUE(WaitForOpened(4));
    EXPECT_EQ(world_->Opened().back(), SiteUrl("/zenith/other").toStdString());
    EXPECT_EQ(OpenWebWindows().size(), windows);
    // A download is cancelled: nothing lands in the downloads folder.
    twtest::RunScript(page, QStringLiteral("document.getElementById('dl').click()"));
    twtest::Pump(800);
    EXPECT_FALSE(fs::exists(world_->home() / "Downloads/x.bin"));
    EXPECT_EQ(page->url().path(), QStringLiteral("/zenith/buy"));
    // A second page in the same window posts no token.
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/shop'"));
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/shop")));
    EXPECT_EQ(world_->server().CountRequests("/zenith/launcher-signin"), 1);

    // Another service's sign-in: the browser, and the hint with the Back button.
    ResetExternalOpensForTests();
    ClickElement(page, "discord");
    ASSERT_TRUE(WaitForOpened(5));
    EXPECT_EQ(world_->Opened().back(), "https://discord.com/login");
    ASSERT_TRUE(PumpUntil([&] { return Info(window).hasBackButton; }));
    EXPECT_TRUE(Info(window).hintText.startsWith(QStringLiteral("Discord or Google sign-in")));
    // A site page outside the membership area shows the other hint.
    twtest::RunScript(page, QStringLiteral("location.href='/account/'"));
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/account/")));
    ASSERT_TRUE(PumpUntil([&] { return Info(window).hintText.startsWith(QStringLiteral("Finished here?")); }));
    twtest::Pump(300);
    twtest::SaveScreenshot(window, "web-window-hint");
    EXPECT_TRUE(outcomes.empty());
    window->close();
    ASSERT_TRUE(PumpUntil([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Closed});
}

TEST_F(WebWindowTest, FrontPageComesBackOnScriptsAndRedirectsAtMostThreeTimes) {
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"), {}, WebOptions{}));
    QWidget* window = CurrentWebWindow();
    QWebEnginePage* page = CurrentPage();
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/buy")));
    // The player's own click on the logo opens the front page in the browser.
    ClickElement(page, "logo");
    ASSERT_TRUE(WaitForOpened(1));
    EXPECT_EQ(world_->Opened().back(), SiteUrl("/").toStdString());
    EXPECT_EQ(Info(window).backHops, 0);
    // A page whose script goes to the front page, and a redirect there: back to the start.
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/script-root'"));
    ASSERT_TRUE(PumpUntil([&] { return Info(window).backHops == 1; }));
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/buy")));
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/to-root'"));
    ASSERT_TRUE(PumpUntil([&] { return Info(window).backHops == 2; }));
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/buy")));
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/to-root'"));
    ASSERT_TRUE(PumpUntil([&] { return Info(window).backHops == 3; }));
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/buy")));
    // The fourth goes to the browser like any refused address.
    ResetExternalOpensForTests();
    twtest::RunScript(page, QStringLiteral("location.href='/zenith/to-root'"));
    ASSERT_TRUE(WaitForOpened(2));
    EXPECT_EQ(Info(window).backHops, 3);
}

TEST_F(WebWindowTest, PaymentFlowAllowsTheBankAndOpensTheProvidersPopupAsAChild) {
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"), {}, WebOptions{}));
    QWidget* window = CurrentWebWindow();
    QWebEnginePage* page = CurrentPage();
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/zenith/buy")));
    ClickElement(page, "pay");
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/c/pay")));
    EXPECT_TRUE(Info(window).paymentFlow);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Secure checkout \u2014 ") +
                                         QString::fromUtf8(twbuild::kPaymentCheckoutHost));
    ClickElement(page, "popup");
    WebWindowInfo child;
    ASSERT_TRUE(PumpUntil([&] {
        for (const WebWindowInfo& i : OpenWebWindows()) {
            if (i.isChild && i.page) child = i;
        }
        return child.widget && child.page->url().path() == QLatin1String("/popup");
    }));
    EXPECT_EQ(child.widget->geometry().topLeft(), window->geometry().topLeft() + QPoint(24, 24));
    EXPECT_EQ(child.widget->size(), window->size());
    child.widget->close();
    twtest::Pump(200);
    // A bank's https page is allowed inside the flow; plain http is not.
    ResetExternalOpensForTests();
    twtest::RunScript(page, QStringLiteral("document.getElementById('insecure').click()"));
    ASSERT_TRUE(WaitForOpened(1));
    EXPECT_EQ(world_->Opened().back(), "http://bank.example/verify");
    ClickElement(page, "bank");
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/verify")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tamblewick Zenith \u2014 bank.example"));
}

TEST_F(WebWindowTest, ConfirmationGivesEachOutcomeOnce) {
    struct Case {
        const char* address;
        bool reload;
        std::vector<Outcome> expected;
    } cases[] = {
        {"/zenith/thanks?launcher=1&confirm_after=1&c=a", false, {Outcome::Confirmed}},
        {"/zenith/shop/thanks?item=3&launcher=1&confirm_after=2&c=b", true,
         {Outcome::Confirming, Outcome::Confirmed}},
        {"/zenith/thanks?launcher=1&c=c", false, {Outcome::Confirming, Outcome::Pending}},
    };
    for (const Case& c : cases) {
        std::vector<Outcome> outcomes;
        ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl(c.address),
                                       [&](Outcome x) { outcomes.push_back(x); }, WebOptions{}));
        QPointer<QWidget> window = CurrentWebWindow();
        QWebEnginePage* page = CurrentPage();
        if (c.expected.front() == Outcome::Confirming) {
            ASSERT_TRUE(PumpUntil([&] { return outcomes.size() == 1; })) << c.address;
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Confirming your payment\u2026"));
            if (c.reload) {
                page->triggerAction(QWebEnginePage::Reload);
            } else {
                // A second load while confirming asks again but sends no second Confirming.
                page->triggerAction(QWebEnginePage::Reload);
                twtest::Pump(1500);
                EXPECT_EQ(outcomes.size(), 1u);
                // The three-minute limit, without waiting it out: the window closes.
                window->close();
            }
        }
        ASSERT_TRUE(PumpUntil([&] { return window.isNull(); })) << c.address;
        twtest::Pump(200);
        EXPECT_EQ(outcomes, c.expected) << c.address;
    }
}

TEST_F(WebWindowTest, TicketFromTheSignedInSiteAndNoneOtherwise) {
    // Without a session the site sends the ticket window to its sign-in page: no ticket.
    std::vector<std::pair<std::string, std::string>> got;
    auto record = [&](const std::string& l, const std::string& t) { got.emplace_back(l, t); };
    web::RequestGameTicket(owner_.get(), record, WebOptions{});
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0], std::make_pair(std::string(), std::string()));

    // With a stored sign-in the window posts it, lands on the ticket page and reads it.
    ASSERT_TRUE(twtest::WriteStoredSignIn(world_->dataFolder(), kToken));
    got.clear();
    web::RequestGameTicket(owner_.get(), record, WebOptions{});
    std::vector<WebWindowInfo> open = OpenWebWindows();
    ASSERT_FALSE(open.empty());
    EXPECT_TRUE(open.back().ticketMode);
    EXPECT_EQ(open.back().widget->pos(), QPoint(-4000, -4000));
    EXPECT_EQ(CurrentWebWindow(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].first, "Token_Player");
    EXPECT_EQ(got[0].second, "T1ck3t-" + std::string(36, 'x'));
    const auto posts = world_->server().RequestsFor("/zenith/launcher-signin");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().body, "token=" + kToken + "&to=%2Fzenith%2Flauncher-game-ticket");
    twtest::Pump(500);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return OpenWebWindows().empty(); }));

    // The 12-second limit, without waiting it out: a ticket page that never answers.
    got.clear();
    world_->server().SetFaults(R"({"/zenith/launcher-game-ticket": {"delay": 30}})");
    web::RequestGameTicket(owner_.get(), record, WebOptions{});
    twtest::Pump(300);
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }, 20000));
    EXPECT_EQ(got[0], std::make_pair(std::string(), std::string()));
    world_->server().ClearFaults();
    twtest::Pump(300);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(WebWindowTest, NoEngineMeansNoWindowAndAnAnswerAtOnce) {
    ::setenv("TW_TEST_NO_WEB_RUNTIME", "1", 1);
    bool called = false;
    EXPECT_FALSE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"),
                                    [&](Outcome) { called = true; }, WebOptions{}));
    std::string login = "x";
    web::RequestGameTicket(owner_.get(), [&](const std::string& l, const std::string&) { login = l; },
                           WebOptions{});
    EXPECT_EQ(login, "");
    int count = 7;
    web::SignOutWeb(owner_.get(), QString(), [&](int n) { count = n; }, QString(), QString());
    ::unsetenv("TW_TEST_NO_WEB_RUNTIME");
    EXPECT_TRUE(PumpUntil([&] { return count == -1; }));
    EXPECT_TRUE(OpenWebWindows().empty());
    EXPECT_FALSE(called);
}

TEST_F(WebWindowTest, SignOutDeletesAndCountsEveryCookieOfTheSite) {
    // Signing in sets three cookies: the session, one of a narrower path and a domain cookie.
    WebOptions o;
    o.signIn = true;
    bool closed = false;
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/login/"), [&](Outcome) { closed = true; }, o));
    QWebEnginePage* page = CurrentPage();
    ASSERT_TRUE(WaitForPath(page, QStringLiteral("/login/")));
    twtest::RunScript(page, QStringLiteral("document.getElementById('signin').submit()"));
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    const fs::path userFile = world_->home() / "twuser.txt";
    twtest::WriteFile(userFile, "Player One\n");
    ASSERT_TRUE(twtest::WriteStoredSignIn(world_->dataFolder(), kToken));

    int first = -2, second = -2;
    web::SignOutWeb(owner_.get(), QString::fromStdString(userFile.string()), [&](int n) { first = n; },
                    QString(), QString());
    web::SignOutWeb(owner_.get(), QString(), [&](int n) { second = n; }, QString(), QString());
    EXPECT_EQ(second, -1);
    ASSERT_TRUE(PumpUntil([&] { return first != -2; }));
    EXPECT_EQ(first, 3);
    EXPECT_FALSE(fs::exists(world_->dataFolder() / "web-signin.bin"));
    EXPECT_FALSE(fs::exists(world_->dataFolder() / "web-user.txt"));
    EXPECT_EQ(twtest::ReadFile(userFile), "");
    EXPECT_EQ(web::GetSignedInName(QString()), QString());
    // Nothing is left to delete.
    int again = -2;
    web::SignOutWeb(owner_.get(), QString(), [&](int n) { again = n; }, QString(), QString());
    ASSERT_TRUE(PumpUntil([&] { return again != -2; }));
    EXPECT_EQ(again, 0);
}

TEST_F(WebWindowTest, PrewarmedViewIsTakenAndMadeAgainAfterACheckoutButNotAfterATicket) {
    web::PrewarmWebView(owner_.get(), QString(), {});
    ASSERT_TRUE(PumpUntil([] { return HasPrewarmedController(); }));
    // Calling again while one exists only answers.
    bool answered = false;
    PrewarmController(owner_.get(), [&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);

    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"), {}, WebOptions{}));
    ASSERT_NE(CurrentPage(), nullptr);
    EXPECT_FALSE(HasPrewarmedController());
    CurrentWebWindow()->close();
    ASSERT_TRUE(PumpUntil([] { return HasPrewarmedController(); }, 3000));

    // A ticket window takes it too, but its close makes none.
    bool got = false;
    web::RequestGameTicket(owner_.get(), [&](const std::string&, const std::string&) { got = true; },
                           WebOptions{});
    EXPECT_FALSE(HasPrewarmedController());
    ASSERT_TRUE(PumpUntil([&] { return got && OpenWebWindows().empty(); }));
    twtest::Pump(1200);
    EXPECT_FALSE(HasPrewarmedController());

    // Nor while the launcher window is hidden.
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/buy?launcher=1"), {}, WebOptions{}));
    ASSERT_NE(CurrentPage(), nullptr);
    owner_->hide();
    CurrentWebWindow()->close();
    twtest::Pump(1200);
    EXPECT_FALSE(HasPrewarmedController());
}

TEST_F(WebWindowTest, LoaderGoesAfterAFailedLoadAndAfterFifteenSeconds) {
    // The first page fails: the loader goes all the same.
    world_->server().SetFaults(R"({"/zenith/broken": {"hangup": true}})");
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/broken"), {}, WebOptions{}));
    QWidget* window = CurrentWebWindow();
    EXPECT_TRUE(Info(window).loaderVisible);
    ASSERT_TRUE(PumpUntil([&] { return Info(window).page && !Info(window).loaderVisible; }));
    window->close();
    ASSERT_TRUE(PumpUntil([] { return CurrentWebWindow() == nullptr; }));

    // A page that never answers: the loader gives up after 15 s of showing.
    world_->server().SetFaults(R"({"/zenith/slow": {"delay": 40}})");
    ASSERT_TRUE(web::OpenWebWindow(owner_.get(), SiteUrl("/zenith/slow"), {}, WebOptions{}));
    window = CurrentWebWindow();
    twtest::Pump(500);
    twtest::SaveScreenshot(window, "web-window-loader");
    EXPECT_TRUE(Info(window).loaderVisible);
    AdvanceTickCountForTests(15000);
    EXPECT_TRUE(PumpUntil([&] { return !Info(window).loaderVisible; }, 2000));
    world_->server().ClearFaults();
}

TEST(ExternalOpens, RateLimitOnTheMonotonicClock) {
    ResetExternalOpensForTests();
    EXPECT_TRUE(AllowExternalOpen());
    EXPECT_FALSE(AllowExternalOpen());  // under 2 s after the last
    for (int i = 0; i < 4; ++i) {
        AdvanceTickCountForTests(2000);
        EXPECT_TRUE(AllowExternalOpen()) << i;
    }
    AdvanceTickCountForTests(2000);
    EXPECT_FALSE(AllowExternalOpen());  // a sixth within the minute
    AdvanceTickCountForTests(60000 - 5 * 2000);
    EXPECT_TRUE(AllowExternalOpen());  // the first has aged out
    ResetExternalOpensForTests();
}

}  // namespace
