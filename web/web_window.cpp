/*
 * Opens the site's sign-in, checkout and ticket pages in windows of their own and decides where
 * those pages may go. OpenWebWindow makes the widget and its shared state, then asks for a
 * profile; the profile leads to a prewarmed or new view, and SetUpView wires its page and starts
 * the first load. After that the page's signals drive the work: navigations pass the policy, and
 * finished loads update the loader, the Back button, the sign-in name, the confirmation or the
 * ticket. Destroying the widget, however it happens, ends in OnDestroyed, which gives the final
 * answers.
 */
#include "web/web_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <memory>

#include "platform/shell_open.h"
#include "tw_build_settings.h"
#include "web/loader_painter.h"
#include "web/sign_in_text.h"
#include "web/site_url.h"
#include "web/stored_sign_in.h"
#include "web/web_environment.h"
#include "web/web_page.h"

namespace checkout {
namespace {

const QString kTicketPath = QStringLiteral("/zenith/launcher-game-ticket");
const QString kOtherSignInHint =
    QStringLiteral("Discord or Google sign-in opened in your browser and does not sign you in "
                   "here. Sign in here with your ") +
    QString::fromUtf8(twbuild::kSiteHost) +
    QStringLiteral(" username and password.");

class WebWindowWidget;

// One web window. The widget holds one shared reference, the process-wide current window
// another; every callback holds one too and checks alive() first.
struct Window {
    QPointer<WebWindowWidget> hwnd;
    // Set at the start of OnDestroyed. hwnd is still non-null while the widget's own destructor
    // body runs, so this flag is what makes alive() false there.
    bool closed = false;
    bool isChild = false;
    // While true, a main-frame navigation to any address that parses as https is let through. A
    // payment checkout host turns it on, an allowed site path turns it off, and other hosts leave
    // it as it was. Child windows start with it on.
    bool paymentFlow = false;
    bool succeeded = false;
    bool confirmStarted = false;
    QPointer<QPushButton> backButton;
    QString hintText;
    // How often the window was sent back to startUrl by itself; it only grows, up to 3, so a page
    // that keeps redirecting cannot loop forever.
    int backHops = 0;
    bool loaderVisible = false;
    // True once the loader has been hidden for the first time. Before that the opening loader
    // covers the load, and no delayed one is scheduled.
    bool pageShownOnce = false;
    bool environmentRetried = false;
    QString loaderCaption = QStringLiteral("Opening secure checkout\u2026");
    // Milliseconds from TickCount(). In loaderDueAt and loaderHideAt 0 means nothing is scheduled.
    std::uint64_t openedAt = 0, loaderShownAt = 0, loaderDueAt = 0, loaderHideAt = 0;
    // Stays here until SetUpView has a view to post it with, so it survives a retry with a new
    // environment. OnDestroyed wipes it if that never happens.
    SecretString storedToken;
    bool ticketMode = false;
    QString startUrl;
    QString webViewFolder;
    WebOptions options;
    std::function<void(Outcome)> onOutcome;
    QPointer<QWebEngineProfile> environment;
    QPointer<QWebEngineView> controller;
    QPointer<QWidget> owner;
    // Ids from startTimer, 0 when not started: timer1 limits the wait for confirmation (180 s),
    // timer2 drives the loader (33 ms), timer3 limits a ticket request (12 s).
    int timer1 = 0, timer2 = 0, timer3 = 0;
    std::uint64_t lastUserInput = 0;  // the player's last click or key in this window

    bool alive() const { return !closed && !hwnd.isNull(); }
    // The cast is unchecked: every view that becomes the controller must carry a WebPage.
    WebPage* page() const {
        return controller ? static_cast<WebPage*>(controller->page()) : nullptr;
    }
};
using WindowRef = std::shared_ptr<Window>;

// The window that a second OpenWebWindow call brings to the front. Ticket windows and child
// windows are not stored here, so they neither block nor replace it.
WindowRef g_currentWindow;
// In order of creation, so a parent stands before its children; CloseAllWebWindows relies on that.
// Weak, so the list keeps no state alive.
std::vector<std::weak_ptr<Window>> g_windows;

void OnDestroyed(const WindowRef& w);
void OnTimer(const WindowRef& w, int id);
void PaintWindow(const WindowRef& w, QWidget* widget);
void LayoutWebWindow(const WindowRef& w);

class WebWindowWidget : public QWidget {
  public:
    WebWindowWidget(QWidget* owner, WindowRef w)
        : QWidget(owner, Qt::Window), window_(std::move(w)) {
        setAttribute(Qt::WA_DeleteOnClose);
        // Qt does not clear the background before a paint, which matters with a repaint every 33
        // ms while the loader runs.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
        setWindowTitle(QStringLiteral("Tamblewick Zenith"));
    }
    ~WebWindowWidget() override {
        // Emptying window_ first makes the event handlers above do nothing if OnDestroyed causes
        // events on this half-destroyed widget; the local reference keeps the state alive through
        // the call.
        WindowRef w = std::move(window_);
        if (w) OnDestroyed(w);
    }
    // Hides QWidget::window(). Through a QWidget pointer the call gives the top-level widget,
    // through a WebWindowWidget pointer this state.
    const WindowRef& window() const { return window_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (window_) PaintWindow(window_, this);
    }
    void resizeEvent(QResizeEvent*) override {
        if (window_) LayoutWebWindow(window_);
    }
    void timerEvent(QTimerEvent* e) override {
        // The handler may destroy the window: keep the state alive for it.
        if (WindowRef w = window_) OnTimer(w, e->timerId());
    }

  private:
    WindowRef window_;
};

// The engine does not say whether the player started a navigation; the player's own input on
// the page just before a link navigation does (a page's activation lasts 5 s, as the engine's
// own does). A page's script navigating on its own, after a timer say, comes with no input.
class InputWatch : public QObject {
  public:
    bool eventFilter(QObject* target, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
            t == QEvent::KeyPress) {
            if (auto* widget = qobject_cast<QWidget*>(target)) {
                // The engine delivers input to a widget inside the view, so the event is traced up
                // to its top-level window. dynamic_cast, because WebWindowWidget has no Q_OBJECT
                // for qobject_cast to use.
                if (auto* web = dynamic_cast<WebWindowWidget*>(widget->window())) {
                    if (web->window()) web->window()->lastUserInput = TickCount();
                }
            }
        }
        // Only watches: the event goes on to its target.
        return false;
    }
};

void WatchInput() {
    static InputWatch* watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        watch = new InputWatch;
        QCoreApplication::instance()->installEventFilter(watch);
    }
}

// Closes through the event loop, because callers are often inside a signal or callback of the very
// page that the close would delete. The widget is the timer's context, so nothing runs if it is
// destroyed first.
void PostClose(const WindowRef& w) {
    if (!w->alive()) return;
    QPointer<WebWindowWidget> widget = w->hwnd;
    QTimer::singleShot(0, widget, [widget] {
        if (widget) widget->close();
    });
}

double DpiScale(QWidget* w) { return w ? w->logicalDpiX() / 96.0 : 1.0; }

// a * b / c rounded to nearest for non-negative a and b; the 64-bit product keeps large values
// from overflowing. MulDiv(56, 120, 96) is (6720 + 48) / 96 = 70.
int MulDiv(int a, int b, int c) { return int((std::int64_t(a) * b + c / 2) / c); }

// --- the loader ------------------------------------------------------------------------

void StartLoaderTimer(const WindowRef& w) {
    if (w->alive() && !w->timer2) w->timer2 = w->hwnd->startTimer(33, Qt::PreciseTimer);
}

void ShowLoader(const WindowRef& w, const QString& caption) {
    // Cleared even when the loader is already up, or LoaderTick would keep finding the deadline
    // due.
    w->loaderDueAt = 0;
    if (w->loaderVisible || !w->alive()) return;
    w->loaderVisible = true;
    w->loaderCaption = caption;
    w->loaderShownAt = TickCount();
    // The view covers the client area, so it has to be hidden for the painted loader to be seen;
    // HideLoader shows it again.
    if (w->controller) w->controller->hide();
    StartLoaderTimer(w);
    w->hwnd->update();
}

void HideLoader(const WindowRef& w) {
    w->loaderHideAt = 0;
    if (!w->loaderVisible) return;
    w->loaderVisible = false;
    if (w->controller) w->controller->show();
    w->pageShownOnce = true;
    if (w->hwnd) w->hwnd->update();
}

// Serves both deadlines from the one 33 ms timer and repaints the animation. The timer stops
// itself once the loader is hidden and neither deadline is set, so whoever sets a deadline must
// call StartLoaderTimer afterwards.
void LoaderTick(const WindowRef& w) {
    const std::uint64_t now = TickCount();
    if (w->loaderDueAt && now >= w->loaderDueAt) ShowLoader(w, QStringLiteral("Loading\u2026"));
    if (w->loaderHideAt && now >= w->loaderHideAt) {
        HideLoader(w);
    } else if (w->loaderVisible && now - w->loaderShownAt >= 15000) {
        HideLoader(w);
    }
    if (!w->alive()) return;
    if (w->loaderVisible) {
        w->hwnd->update();
    } else if (!w->loaderDueAt && !w->loaderHideAt && w->timer2) {
        w->hwnd->killTimer(w->timer2);
        w->timer2 = 0;
    }
}

// --- the Back button and the hint strip -------------------------------------------------

void BackToZenith(const WindowRef& w);

// Gives the view the whole client area, or what lies below the hint strip when there is a Back
// button. At 96 dpi the strip is 56 high and the button 126 wide and 34 high; in a client 560 wide
// it starts at 560 - 9 - 126 = 425. right() is the last pixel inside, hence the + 1.
void LayoutWebWindow(const WindowRef& w) {
    if (!w->alive()) return;
    QWidget* widget = w->hwnd;
    QRect view = widget->rect();
    if (w->backButton) {
        const int n = HintStripHeight(widget);
        const int bw = MulDiv(n, 9, 4);
        w->backButton->setGeometry(view.right() + 1 - n / 6 - bw, n / 5, bw, n - 2 * (n / 5));
        view.setTop(n);
    }
    if (w->controller) w->controller->setGeometry(view);
}

// Also serves to change the hint: with the button already there only the text is replaced, and the
// same text again does nothing. Child, sign-in and ticket windows get no strip.
void ShowBackButton(const WindowRef& w, const QString& hint) {
    if (w->isChild || w->options.signIn || w->ticketMode || !w->alive()) return;
    if (w->backButton && w->hintText == hint) return;
    if (!w->backButton) {
        auto* button = new QPushButton(QStringLiteral("Back to Zenith"), w->hwnd);
        button->setFont(QApplication::font());
        // Weak, since the button belongs to the widget that holds the state and should not prolong
        // its life.
        std::weak_ptr<Window> weak = w;
        QObject::connect(button, &QPushButton::clicked, button, [weak] {
            if (WindowRef s = weak.lock()) BackToZenith(s);
        });
        button->show();
        w->backButton = button;
    }
    w->hintText = hint;
    LayoutWebWindow(w);
    w->hwnd->update();
}

void RemoveBackButton(const WindowRef& w) {
    if (!w->backButton) return;
    delete w->backButton.data();
    w->backButton = nullptr;
    w->hintText.clear();
    LayoutWebWindow(w);
    if (w->hwnd) w->hwnd->update();
}

void BackToZenith(const WindowRef& w) {
    RemoveBackButton(w);
    if (WebPage* p = w->page()) p->load(QUrl(w->startUrl));
}

// The strip appears only on site pages outside the Zenith area. The slash in the prefix test
// matters: "/zenith/buy" counts as inside, "/zenithal" does not. Other hosts, such as a payment
// page, have the strip removed.
void UpdateBackButton(const WindowRef& w, const QString& url) {
    QString host, path;
    if (!ParseHttpsUrl(url, &host, &path) || !IsSiteHost(host)) {
        RemoveBackButton(w);
    } else if (path == QLatin1String("/zenith") || path.startsWith(QLatin1String("/zenith/"))) {
        RemoveBackButton(w);
    } else {
        ShowBackButton(w, QStringLiteral("Finished here? Back to Zenith returns you to the "
                                         "Zenith page."));
    }
}

void PaintWindow(const WindowRef& w, QWidget* widget) {
    QPainter p(widget);
    const QRect client = widget->rect();
    const bool strip = !w->backButton.isNull();
    const int n = strip ? HintStripHeight(widget) : 0;
    if (w->loaderVisible) {
        QRect area = client;
        area.setTop(n);
        PaintLoader(p, area, w->loaderShownAt, w->loaderCaption, DpiScale(widget));
    } else if (!strip) {
        p.fillRect(client, QColor(6, 28, 60));
    }
    if (!strip) return;
    const int bw = MulDiv(n, 9, 4);
    p.fillRect(QRect(client.left(), 0, client.width(), n), QColor(58, 40, 4));
    p.fillRect(QRect(client.left(), n - 2, client.width(), 2), QColor(246, 195, 58));
    p.setFont(QApplication::font());
    p.setPen(QColor(255, 236, 170));
    // Keeps the text clear of the button placed by LayoutWebWindow. At 96 dpi and 560 wide it runs
    // from 14 to 560 - 28 - 126 = 406, and the button starts at 425. A very narrow window gives a
    // width of 0, not a negative one.
    const int left = client.left() + n / 4;
    const int right = client.right() + 1 - n / 2 - bw;
    const QRect box(left, 0, std::max(0, right - left), n - 2);
    const QRect measured = p.boundingRect(box, Qt::TextWordWrap, w->hintText);
    // Centres the wrapped text above the 2-pixel line; text taller than the strip starts at 0 and
    // is cut at the bottom.
    const int top = std::max(0, (n - 2 - measured.height()) / 2);
    p.drawText(QRect(left, top, box.width(), n - 2 - top), Qt::TextWordWrap, w->hintText);
}

// --- navigation policy ------------------------------------------------------------------

void OpenChildWebWindow(const WindowRef& parent, QWebEngineNewWindowRequest& request);

// Returns whether the page may go to target; a refused address is loaded again from the start
// page, opened in the browser or dropped. Called for main-frame navigations only, and before the
// load begins, so page()->url() is still the old address.
bool OnNavigationStarting(const WindowRef& w, const QUrl& target, QWebEnginePage::NavigationType type) {
    const QString url = target.toString(QUrl::FullyEncoded);
    QString host, path;
    const bool parsed = ParseHttpsUrl(url, &host, &path);
    // Updated before the decision below, which reads it. For example, shop page (off), checkout
    // host (on), some other https host (still on, so allowed), then back to an allowed site path
    // (off).
    if (parsed && IsSiteHost(host) && IsAllowedSitePath(path)) {
        w->paymentFlow = false;
    } else if (parsed && IsPaymentCheckoutHost(host)) {
        w->paymentFlow = true;
    }
    const bool allowed = IsSiteOrPaymentPageUrl(url) || (w->paymentFlow && parsed);
    if (allowed) {
        if (w->alive()) {
            const QString prefix = w->options.signIn ? QStringLiteral("Sign in \u2014 ")
                                   : (IsSiteHost(host) || IsPaymentProviderHost(host))
                                       ? QStringLiteral("Secure checkout \u2014 ")
                                       : QStringLiteral("Tamblewick Zenith \u2014 ");
            w->hwnd->setWindowTitle(prefix + host);
        }
        if (!w->isChild) {
            // A new navigation cancels a pending hide, so the loader stays up until this load
            // finishes too.
            w->loaderHideAt = 0;
            const WebPage* page = w->page();
            const QString current = page ? page->url().toString(QUrl::FullyEncoded) : QString();
            // The loader appears only if the load takes over 400 ms, since a finished load clears
            // the deadline. A deadline already running is not moved, so a chain of redirects
            // counts from its first navigation. Going to the address already shown schedules
            // nothing.
            if (w->pageShownOnce && !w->loaderVisible && w->loaderDueAt == 0 && url != current) {
                w->loaderDueAt = TickCount() + 400;
                StartLoaderTimer(w);
            }
        }
        return true;
    }
    if (parsed && IsSiteHost(host) && IsBackToStartPath(path)) {
        // A link the player clicked goes to the browser; a script or a redirect that sends the
        // window to the site's front page brings it back to where it started, a few times.
        const bool userInitiated = (type == QWebEnginePage::NavigationTypeLinkClicked ||
                                    type == QWebEnginePage::NavigationTypeFormSubmitted) &&
                                   w->lastUserInput != 0 && TickCount() - w->lastUserInput < 5000;
        const bool redirect = type == QWebEnginePage::NavigationTypeRedirect;
        // The first three such hops return to startUrl; from the fourth on the address goes to the
        // browser like a clicked link.
        if ((!userInitiated || redirect) && !w->isChild && w->alive() && w->backHops < 3) {
            ++w->backHops;
            std::weak_ptr<Window> weak = w;
            // Deferred, so the new load starts after this navigation has been answered with false.
            QTimer::singleShot(0, w->hwnd, [weak] {
                if (WindowRef s = weak.lock(); s && s->alive()) BackToZenith(s);
            });
        } else {
            OpenExternalLink(url);
        }
    } else if (parsed) {
        OpenExternalLink(url);
        // That sign-in completes in the browser, not here, so the strip tells the player what to
        // do instead.
        if (IsOtherSignInProvider(host)) ShowBackButton(w, kOtherSignInHint);
    } else {
        OpenExternalLink(url);
    }
    return false;
}

// Only a payment provider's page may open a real popup, and only to an https address, because its
// flow continues in that window. Every other request is passed to OpenExternalLink, which filters
// and limits it.
void OnNewWindowRequested(const WindowRef& w, QWebEngineNewWindowRequest& request) {
    const WebPage* page = w->page();
    QString sourceHost;
    const bool fromProvider =
        page && ParseHttpsUrl(page->url().toString(QUrl::FullyEncoded), &sourceHost, nullptr) &&
        IsPaymentProviderHost(sourceHost);
    const QString requested = request.requestedUrl().toString(QUrl::FullyEncoded);
    if (fromProvider && requested.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        OpenChildWebWindow(w, request);
        return;
    }
    // Not taken: the engine opens no window of its own.
    OpenExternalLink(requested);
}

// --- sign-in state, confirmation and ticket ----------------------------------------------

const char* const kSignInStateScript = R"JS((function () {
  var root = document.documentElement;
  if (!root || !root.hasAttribute('data-logged-in')) return '';
  if (root.getAttribute('data-logged-in') !== 'true') return '-';
  var name = root.getAttribute('data-tw-user') || '';
  if (!name) {
    var t = document.querySelector('.p-navgroup-link--user .p-navgroup-linkText');
    if (t) name = t.textContent || '';
  }
  if (!name) {
    var a = document.querySelector('.p-navgroup-link--user [data-user-id][title], .p-navgroup-link--user img[alt]');
    if (a) name = a.getAttribute('title') || a.getAttribute('alt') || '';
  }
  name = name.trim();
  return name ? '+' + name : '';
})())JS";

const char* const kConfirmScript =
    "document.querySelector('[data-zenith-confirmed=\"1\"],[data-shop-confirmed=\"1\"]') ? 1 : 0";

// Takes the script's answer: "+name" for signed in, "-" for signed out, empty when the page does
// not tell. An empty answer changes nothing, and the size check keeps a bare "+" from storing an
// empty name.
void OnSignInStateEvaluated(const WindowRef& w, const QVariant& result) {
    if (!result.isValid()) return;
    const QString state = CleanSignInState(result.toString());
    const QString folder = GetLauncherDataFolder(w->options.dataFolderOverride);
    if (state.size() >= 2 && state.startsWith(QLatin1Char('+')) && !folder.isEmpty()) {
        // Stored before signedInChanged runs, so a listener that reads the name finds the new one.
        WriteWebUserName(folder, CutToUnits(state.mid(1), kSignedInNameUnits));
        if (w->options.signedInChanged) w->options.signedInChanged();
        if (w->options.signIn && w->alive()) PostClose(w);
    } else if (state == QLatin1String("-")) {
        // A pending hide means the buy page is being held behind the loader; a signed-out player
        // is shown it at once.
        if (w->loaderHideAt) HideLoader(w);
        // remove() succeeds only when the file was there, so signedInChanged reports a real
        // sign-out and not each signed-out page.
        if (!folder.isEmpty() && QFile::remove(folder + QStringLiteral("/web-user.txt")) &&
            w->options.signedInChanged) {
            w->options.signedInChanged();
        }
    }
}

// Runs after each finished load of the thanks page. The first answer without the marker reports
// Confirming and starts the 180 s limit; later ones do neither again. An answer with the marker
// closes the window, and OnDestroyed then reports Confirmed. An invalid result counts as not
// confirmed.
void OnConfirmScriptResult(const WindowRef& w, const QVariant& result) {
    if (result.isValid() && result.toString() == QLatin1String("1") && !w->succeeded) {
        w->succeeded = true;
        PostClose(w);
        return;
    }
    if (w->succeeded) return;
    if (!w->confirmStarted && w->alive()) {
        w->confirmStarted = true;
        w->timer1 = w->hwnd->startTimer(180000);
        if (w->onOutcome) w->onOutcome(Outcome::Confirming);
    }
}

// The one way a ticket request is answered: by the page, the 12 s limit, a failed load or the
// window's end. Moving the callback out first means that whichever comes first answers and the
// rest find nothing to call. Empty strings mean no ticket.
void OnTicketOutcome(const WindowRef& w, std::string_view login, std::string_view ticket) {
    auto callback = std::move(w->options.ticket);
    w->options.ticket = nullptr;
    if (!callback) return;
    // Only posted, so the widget still exists while the callback runs.
    if (w->alive()) PostClose(w);
    std::string l(login), t(ticket);
    callback(l, t);
    // The callback's arguments are zeroed as soon as it returns; it has to copy what it wants to
    // keep.
    WipeSecretString(l);
    WipeSecretString(t);
}

void OnTicketPageEvaluated(const WindowRef& w, const QVariant& result) {
    QString text = result.isValid() ? result.toString() : QString();
    // Copied before the wipe below, which clears the text for every holder of the buffer.
    SecretString page = SecretUtf8(text);
    // The engine's copy shares this buffer: zero it where it lies.
    WipeSharedText(text);
    TicketFields fields = ReadTicketPage(page.view());
    WipeSecretString(page);
    OnTicketOutcome(w, fields.login.view(), fields.ticket.view());
}

// Runs for failed loads too. The loader is settled first, because the sign-in script's answer
// looks at loaderHideAt. Child windows skip all of it, since they have no loader, strip or
// outcome.
void OnNavigationCompleted(const WindowRef& w, bool success) {
    WebPage* page = w->page();
    const QString url = page ? page->url().toString(QUrl::FullyEncoded) : QString();
    QString host, path;
    const bool onSite = ParseHttpsUrl(url, &host, &path) && IsSiteHost(host);
    if (!w->isChild) {
        w->loaderDueAt = 0;
        // The buy page stays covered for another 1.5 s after its load, unless the script below
        // answers signed out or a new navigation starts. Any other page, and any failure, is shown
        // at once.
        if (success && w->loaderVisible && onSite && path == QLatin1String("/zenith/buy")) {
            w->loaderHideAt = TickCount() + 1500;
            StartLoaderTimer(w);
        } else {
            HideLoader(w);
        }
    }
    if (success && !w->isChild) {
        UpdateBackButton(w, url);
        if (onSite && !w->ticketMode && page) {
            // ApplicationWorld shares the page's DOM but not its script variables, so functions
            // the page redefines do not affect the answer.
            page->runJavaScript(QString::fromLatin1(kSignInStateScript), QWebEngineScript::ApplicationWorld,
                                [w](const QVariant& v) { OnSignInStateEvaluated(w, v); });
        }
    }
    if (w->ticketMode) {
        if (success && IsSitePage(url, kTicketPath) && page) {
            page->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                QWebEngineScript::ApplicationWorld,
                                [w](const QVariant& v) { OnTicketPageEvaluated(w, v); });
        } else {
            // Ending anywhere but on the ticket page, say on a login page, is answered with empty
            // strings now instead of after the 12 s limit.
            OnTicketOutcome(w, {}, {});
        }
    }
    if (success && !w->isChild && IsThanksPage(url) && page) {
        if (w->alive()) w->hwnd->setWindowTitle(QStringLiteral("Confirming your payment\u2026"));
        page->runJavaScript(QString::fromLatin1(kConfirmScript), QWebEngineScript::ApplicationWorld,
                            [w](const QVariant& v) { OnConfirmScriptResult(w, v); });
    }
}

// --- the view ----------------------------------------------------------------------------

void OnWebFailure(const WindowRef& w) {
    // The player can still go on in the browser. A ticket request has no page worth showing there,
    // and its caller gets empty strings when the window closes.
    if (!w->isChild && !w->ticketMode) OpenExternalLink(w->startUrl);
    PostClose(w);
}

// Connects the page's hooks to the window. They hold weak references, so a page that outlives its
// window does not keep the state alive and its signals do nothing.
void AttachPage(const WindowRef& w, WebPage* page) {
    std::weak_ptr<Window> weak = w;
    page->onNavigation = [weak](const QUrl& url, QWebEnginePage::NavigationType type, bool main) {
        WindowRef s = weak.lock();
        // Frames inside a page are not subject to the policy and do not change paymentFlow;
        // embedded payment forms load freely.
        if (!s || !main) return true;
        return OnNavigationStarting(s, url, type);
    };
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                     [weak](QWebEngineNewWindowRequest& request) {
                         if (WindowRef s = weak.lock()) OnNewWindowRequested(s, request);
                     });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, page, [weak] {
        if (WindowRef s = weak.lock()) PostClose(s);
    });
    // Input belongs to the page it was given to: a new page starts without any.
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [weak] {
        if (WindowRef s = weak.lock()) s->lastUserInput = 0;
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [weak](bool ok) {
        if (WindowRef s = weak.lock()) OnNavigationCompleted(s, ok);
    });
}

// Takes over a view from any of the three sources: prewarmed, made by CreateController, or a
// child's own. The page is wired before the first load, so that load already passes the policy and
// reports its end.
void SetUpView(const WindowRef& w, QWebEngineView* view) {
    w->controller = view;
    view->setParent(w->hwnd);
    auto* page = static_cast<WebPage*>(view->page());
    if (!page) return OnWebFailure(w);
    page->setBackgroundColor(QColor(6, 28, 60));
    AttachPage(w, page);
    // Hidden behind the opening loader until HideLoader shows it; a child has no loader and is
    // visible at once.
    view->setVisible(!w->loaderVisible);
    LayoutWebWindow(w);
    // The engine fills a child's page itself through openIn.
    if (w->isChild) return;

    // With a token the first load is a sign-in post that also carries startUrl; without one
    // startUrl is loaded directly. The token is moved out, so it is posted at most once per
    // window.
    SecretString token = std::move(w->storedToken);
    WipeSecretString(w->storedToken);
    if (!token.empty()) {
        SecretString body = BuildSignInPostBody(token.view(), w->startUrl);
        WipeSecretString(token);
        QWebEngineHttpRequest request(QUrl(SiteRoot() + QStringLiteral("/zenith/launcher-signin")),
                                      QWebEngineHttpRequest::Post);
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        // The request refers to the body without copying it; the engine copies it during
        // load(), after which the one buffer is wiped.
        request.setPostData(QByteArray::fromRawData(body.data(), qsizetype(body.size())));
        page->load(request);
        request.setPostData(QByteArray());
        WipeSecretString(body);
        return;
    }
    page->load(QUrl(w->startUrl));
}

void OnControllerFailed(const WindowRef& w);

void OnWindowControllerCreated(const WindowRef& w, QWebEngineView* view) {
    // The window closed while its view was being made. view may be null here, and deleting null
    // does nothing.
    if (!w->alive()) {
        delete view;
        return;
    }
    if (!view) return OnControllerFailed(w);
    SetUpView(w, view);
}

void OnWindowEnvironmentReady(const WindowRef& w, QWebEngineProfile* profile);

// Gives the window one second chance with a fresh environment, since a view can fail because the
// shared one no longer works. A second failure, or no environment to start, ends in OnWebFailure.
void OnControllerFailed(const WindowRef& w) {
    if (!w->environmentRetried && w->alive()) {
        w->environmentRetried = true;
        DropSharedEnvironment(w->environment);
        w->environment = nullptr;
        if (GetOrCreateEnvironment(w->webViewFolder, [w](QWebEngineProfile* p) {
                OnWindowEnvironmentReady(w, p);
            })) {
            return;
        }
    }
    OnWebFailure(w);
}

// A prewarmed view is used at once, which skips the wait for a new one. It only fits when made on
// this very profile, so it is asked for after the profile is known.
void OnWindowEnvironmentReady(const WindowRef& w, QWebEngineProfile* profile) {
    if (!w->alive()) return;
    if (!profile) return OnWebFailure(w);
    w->environment = profile;
    if (QWebEngineView* prewarmed = TakePrewarmedController(profile)) {
        SetUpView(w, prewarmed);
        return;
    }
    CreateController(profile, w->hwnd, [w](QWebEngineView* v) { OnWindowControllerCreated(w, v); });
}

// Makes and shows the widget with its state, but loads nothing; the caller fills in the rest
// before asking for an environment. hwnd is set before show(), because the resize that follows
// already consults alive().
WindowRef CreateCheckoutWindow(QWidget* owner, const QRect& outer, bool activate, bool isChild) {
    WatchInput();
    auto w = std::make_shared<Window>();
    auto* widget = new WebWindowWidget(owner, w);
    w->hwnd = widget;
    w->isChild = isChild;
    w->owner = owner;
    widget->setWindowIcon(QApplication::windowIcon());
    widget->setGeometry(outer);
    if (!activate) widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->show();
    if (activate) {
        widget->raise();
        widget->activateWindow();
    }
    // Keeps the list from growing with every window opened.
    std::erase_if(g_windows, [](const std::weak_ptr<Window>& x) { return x.expired(); });
    g_windows.push_back(w);
    return w;
}

void OpenChildWebWindow(const WindowRef& parent, QWebEngineNewWindowRequest& request) {
    if (!parent->alive() || !parent->environment) return;
    const QRect r = parent->hwnd->geometry().translated(24, 24);
    WindowRef child = CreateCheckoutWindow(parent->hwnd, r, true, true);
    child->options = parent->options;
    // The parent alone answers the ticket request. onOutcome is not copied either, so closing a
    // popup reports nothing.
    child->options.ticket = nullptr;
    child->environment = parent->environment;
    child->paymentFlow = true;
    // The engine hands the popup's contents over only while it asks, so the child's view is
    // made here rather than later.
    auto* view = new QWebEngineView(child->hwnd);
    auto* page = new WebPage(child->environment, view);
    view->setPage(page);
    TrackView(view);
    SetUpView(child, view);
    // Last, so the popup's first navigation already finds the hooks attached.
    request.openIn(page);
}

// Runs from the widget's destructor, once per window. With closed set first, the ticket answer
// below posts no close and late callbacks see a dead window. A ticket still unanswered is answered
// here with empty strings.
void OnDestroyed(const WindowRef& w) {
    w->closed = true;
    WipeSecretString(w->storedToken);
    OnTicketOutcome(w, {}, {});
    // Deleted here rather than with the widget's other children, so the page is gone before the
    // re-prewarm and the outcome callback.
    if (w->controller) delete w->controller.data();
    w->controller = nullptr;
    w->environment = nullptr;
    // Before the outcome callback, which may open another window and must not find this one.
    if (g_currentWindow == w) g_currentWindow.reset();
    if (!w->isChild && !w->ticketMode) StartRePrewarm(w->owner);
    if (w->onOutcome) {
        // Moved out before the call, so this final outcome is given once. Confirming may have been
        // given earlier. A window closed while still waiting for the marker ends as Pending, one
        // that never reached that point as Closed.
        auto outcome = std::move(w->onOutcome);
        w->onOutcome = nullptr;
        outcome(w->succeeded ? Outcome::Confirmed
                             : w->confirmStarted ? Outcome::Pending : Outcome::Closed);
    }
}

void OnTimer(const WindowRef& w, int id) {
    if (id == w->timer1) {
        // The confirmation limit passed.
        if (w->hwnd) w->hwnd->close();
    } else if (id == w->timer2) {
        LoaderTick(w);
    } else if (id == w->timer3) {
        // Qt timers repeat until killed, and this one is meant to fire once.
        if (w->hwnd) w->hwnd->killTimer(w->timer3);
        w->timer3 = 0;
        OnTicketOutcome(w, {}, {});
    }
}

}  // namespace

// 56 pixels at 96 dpi, scaled: 70 at 120 dpi, 112 at 192. Null counts as 96 dpi.
int HintStripHeight(QWidget* window) {
    return MulDiv(56, window ? window->logicalDpiX() : 96, 96);
}

namespace {
std::deque<std::uint64_t> g_externalOpens;
}

#ifdef TW_TEST_HOOKS
void ResetExternalOpensForTests() { g_externalOpens.clear(); }
#endif

// Limits how often pages can open the browser: 2 s between openings and 5 in any 60 s. After
// openings at 0, 2, 4, 6 and 8 s, one at 10 s is refused; at 60 s the first has expired and one is
// allowed. Refusals are not recorded, so repeated tries do not prolong the wait.
bool AllowExternalOpen() {
    std::deque<std::uint64_t>& opens = g_externalOpens;
    const std::uint64_t now = TickCount();
    while (!opens.empty() && now - opens.front() >= 60000) opens.pop_front();
    if (!opens.empty() && now - opens.back() < 2000) return false;
    if (opens.size() >= 5) return false;
    opens.push_back(now);
    return true;
}

void OpenExternalLink(const QString& url) {
    const bool web = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                     url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    // The scheme is tested first, so a refused address such as mailto: uses up none of the
    // allowance.
    if (!web || !AllowExternalOpen()) return;
    twplatform::ShellOpen(url.toStdString());
}

// True means a window is open or was brought to the front; false means nothing was opened and no
// callback will run. A ticket request, marked by options.ticket, works in a window of its own
// beside an open checkout.
bool web::OpenWebWindow(QWidget* owner, const QString& url, std::function<void(Outcome)> onOutcome,
                   const WebOptions& options) {
    const bool ticketRequest = static_cast<bool>(options.ticket);
    // The open window keeps its page and its own callback; the new url and onOutcome are not used.
    if (g_currentWindow && g_currentWindow->alive() && !ticketRequest) {
        QWidget* open = g_currentWindow->hwnd;
        open->showNormal();
        open->raise();
        open->activateWindow();
        return true;
    }
    if (!WebRuntimeAvailable()) return false;
    const QString folder = GetWebViewDataFolder(options.webViewFolderOverride);
    if (folder.isEmpty()) return false;

    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    const bool signIn = options.signIn && !ticketRequest;
    // Sizes are given at 96 dpi: a checkout of 560 x 780 becomes 840 x 1170 at 144 dpi.
    const QSize client(int(std::lround((signIn ? 960 : 560) * dpi / 96.0)),
                       int(std::lround((signIn ? 600 : 780) * dpi / 96.0)));
    QRect outer(QPoint(0, 0), client);
    if (ticketRequest) {
        // Kept far off the screen, and shown without activation, so the player does not notice it.
        outer.moveTo(-4000, -4000);
    } else {
        const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        const QRect ownerRect = owner ? owner->frameGeometry() : work;
        const int width = std::min(outer.width(), work.width());
        const int height = std::min(outer.height(), work.height());
        // Centred on the owner, then pushed back into the work area. With a work area from 0 to
        // 1920, a width of 560 and an owner from 1700 to 2500, x is 1820 at first and becomes 1920
        // - 560 = 1360.
        int x = (ownerRect.left() + ownerRect.right() + 1 - width) / 2;
        int y = (ownerRect.top() + ownerRect.bottom() + 1 - height) / 2;
        x = x > work.right() + 1 - width ? work.right() + 1 - width : std::max(x, work.left());
        y = y > work.bottom() + 1 - height ? work.bottom() + 1 - height : std::max(y, work.top());
        outer = QRect(x, y, width, height);
    }
    WindowRef w = CreateCheckoutWindow(owner, outer, !ticketRequest, false);
    if (!w) return false;
    w->startUrl = url;
    w->webViewFolder = folder;
    w->options = options;
    w->onOutcome = std::move(onOutcome);
    w->openedAt = TickCount();
    w->ticketMode = ticketRequest;
    if (ticketRequest) {
        w->timer3 = w->hwnd->startTimer(12000);
    } else {
        g_currentWindow = w;
    }
    // The stored token is read only for the site's own addresses, and not for the sign-in window,
    // where the player signs in by hand.
    if (IsSiteUrl(url) && !signIn) {
        StoredSignIn stored = ReadStoredSignIn(GetLauncherDataFolder(options.dataFolderOverride));
        w->storedToken = std::move(stored.token);
    }
    ShowLoader(w, signIn ? QStringLiteral("Opening Tamblewick sign-in\u2026")
                         : QStringLiteral("Opening secure checkout\u2026"));
    // The callback may run before this call returns, so everything it reads from w has to be set
    // above.
    if (GetOrCreateEnvironment(folder, [w](QWebEngineProfile* p) { OnWindowEnvironmentReady(w, p); })) {
        return true;
    }
    WipeSecretString(w->storedToken);
    // Both callbacks are dropped before the delete, because OnDestroyed would otherwise call them
    // although false already tells the caller.
    w->onOutcome = nullptr;
    w->options.ticket = nullptr;
    delete w->hwnd.data();
    return false;
}

// onTicket is answered exactly once: by the window when it opened, or here with empty strings when
// it did not.
void web::RequestGameTicket(QWidget* owner,
                       std::function<void(const std::string&, const std::string&)> onTicket,
                       const WebOptions& options) {
    WebOptions o = options;
    o.ticket = onTicket;
    if (!web::OpenWebWindow(owner, SiteRoot() + kTicketPath, {}, o)) {
        if (onTicket) onTicket(std::string(), std::string());
    }
}

// A snapshot of the live windows, children and ticket windows included; the pointers in it hold
// only until those windows close.
std::vector<WebWindowInfo> OpenWebWindows() {
    std::vector<WebWindowInfo> out;
    for (const auto& weak : g_windows) {
        WindowRef w = weak.lock();
        if (!w || !w->alive()) continue;
        WebWindowInfo info;
        info.widget = w->hwnd;
        info.page = w->page();
        info.isChild = w->isChild;
        info.ticketMode = w->ticketMode;
        info.loaderVisible = w->loaderVisible;
        info.hasBackButton = !w->backButton.isNull();
        info.hintText = w->hintText;
        info.backHops = w->backHops;
        info.paymentFlow = w->paymentFlow;
        out.push_back(info);
    }
    return out;
}

QWidget* CurrentWebWindow() {
    return g_currentWindow && g_currentWindow->alive() ? g_currentWindow->hwnd.data() : nullptr;
}

void CloseAllWebWindows() {
    // Children first: they belong to their parents.
    std::vector<QPointer<QWidget>> open;
    for (const auto& weak : g_windows) {
        if (WindowRef w = weak.lock(); w && w->alive()) open.push_back(w->hwnd.data());
    }
    std::reverse(open.begin(), open.end());
    for (auto& widget : open) {
        if (widget) delete widget.data();
    }
    g_windows.clear();
}

}  // namespace checkout
