/*
 * Creates web profiles and views, shares one profile among callers that name the same folder, and
 * keeps a hidden view ready ahead of need. A request goes through GetOrCreateEnvironment to a
 * profile and then through CreateController to a view. Both answer by callback from the event
 * loop, except that an existing shared profile is handed over at once. The state is one static
 * object without a lock, so calls belong on the GUI thread. ShutdownWebView ends it all, taking
 * views down before profiles.
 */
#include "web/web_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "web/web_page.h"

namespace checkout {
namespace {

// sharedFolder is fixed by the first request and stays, while sharedEnvironment can be dropped and
// made again for that folder. The QPointer members turn null by themselves when their object is
// destroyed elsewhere.
struct EnvironmentState {
    QString sharedFolder;
    QPointer<QWebEngineProfile> sharedEnvironment;
    bool environmentCreating = false;
    std::vector<EnvironmentCallback> environmentWaiters;
    QPointer<QWebEngineView> prewarmedController;
    bool prewarmCreating = false;
    QPointer<QWidget> prewarmOwner;
    // Every profile made, shared or not: released at exit after every view.
    std::vector<QPointer<QWebEngineProfile>> profiles;
    std::vector<QPointer<QWebEngineView>> views;
};

EnvironmentState& S() {
    static EnvironmentState s;
    return s;
}

QWebEngineProfile* MakeProfile(const QString& folder) {
    QDir().mkpath(folder);
    // A named profile keeps its cookies and storage on disk below its folder.
    // The storage name only has to be unique per folder; the folder itself is set below.
    auto* profile = new QWebEngineProfile(
        QStringLiteral("tw-") + QString::number(qHash(folder), 16));
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/Cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    ConfigureProfile(profile);
    // The profile is made without a parent object, so this list is what gets it deleted in
    // ShutdownWebView.
    S().profiles.push_back(profile);
    return profile;
}

void OnEnvironmentCreated(bool shared, QWebEngineProfile* profile, EnvironmentCallback callback) {
    // A profile of its own has a single asker; the shared one goes to everybody who queued up
    // meanwhile.
    if (!shared) {
        if (callback) callback(profile);
        return;
    }
    EnvironmentState& s = S();
    s.environmentCreating = false;
    if (profile) s.sharedEnvironment = profile;
    std::vector<EnvironmentCallback> waiters;
    // The waiters are swapped out after the flag and profile are set, so a waiter that asks again
    // gets its answer at once and does not alter the list being walked.
    waiters.swap(s.environmentWaiters);
    for (auto& w : waiters) {
        if (w) w(profile);
    }
}

}  // namespace

QString GetLauncherDataFolder(const QString& override) {
    if (!override.isEmpty()) return override;
    const std::filesystem::path home = twplatform::UserDataHome();
    if (home.empty()) return QString();
    return QString::fromStdString((home / "TamblewickLodestar").string());
}

QString GetWebViewDataFolder(const QString& override) {
    if (!override.isEmpty()) return override;
    const QString data = GetLauncherDataFolder(QString());
    // When no user data home is known the result stays empty, and GetOrCreateEnvironment turns
    // that down.
    return data.isEmpty() ? QString() : data + QStringLiteral("/WebView2");
}

bool WebRuntimeAvailable() {
#ifdef TW_TEST_HOOKS
    if (const char* v = std::getenv("TW_TEST_NO_WEB_RUNTIME"); v && *v == '1') return false;
#endif
    // Qt WebEngine's own variable for the helper's location. When set it decides alone: a wrong
    // path gives false, with no second look in the library folder.
    if (const char* p = std::getenv("QTWEBENGINEPROCESS_PATH"); p && *p) {
        return QFileInfo(QString::fromLocal8Bit(p)).isExecutable();
    }
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                           QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(helper).isExecutable();
}

// False means the callback was not taken up and the caller must report the failure. True means it
// was accepted, and with a living shared profile it has already run.
bool GetOrCreateEnvironment(const QString& folder, EnvironmentCallback callback) {
    EnvironmentState& s = S();
    if (folder.isEmpty()) return false;
    if (s.sharedFolder.isEmpty()) s.sharedFolder = folder;
    bool shared = false;
    if (folder == s.sharedFolder) {
        if (s.sharedEnvironment) {
            if (callback) callback(s.sharedEnvironment);
            return true;
        }
        // Queued before the test for a running creation, so the first asker is a waiter too. Three
        // requests in one turn of the event loop make one profile and three callbacks, which is
        // why the timer gets an empty callback for the shared case.
        s.environmentWaiters.push_back(std::move(callback));
        if (s.environmentCreating) return true;
        s.environmentCreating = true;
        shared = true;
    }
    // The profile is ready at once; its callers still hear of it from the event loop, in the
    // order they asked, as they would from a creation that takes time.
    QTimer::singleShot(0, [shared, folder, cb = shared ? EnvironmentCallback() : std::move(callback)] {
        QWebEngineProfile* profile = MakeProfile(folder);
        OnEnvironmentCreated(shared, profile, cb);
    });
    return true;
}

QWebEngineProfile* SharedEnvironment() { return S().sharedEnvironment; }

// Only forgets the profile: it stays listed for ShutdownWebView, and the next request for the
// folder makes a new one. The comparison keeps a late call about an older profile from dropping
// its successor.
void DropSharedEnvironment(QWebEngineProfile* profile) {
    if (profile && S().sharedEnvironment == profile) S().sharedEnvironment = nullptr;
}

void TrackView(QWebEngineView* view) {
    auto& views = S().views;
    // Clearing out destroyed views at each addition keeps the list from growing with every view
    // opened.
    std::erase_if(views, [](const QPointer<QWebEngineView>& v) { return v.isNull(); });
    views.push_back(view);
}

void CreateController(QWebEngineProfile* profile, QWidget* parent,
                      std::function<void(QWebEngineView*)> callback, bool parentless) {
    QPointer<QWebEngineProfile> p(profile);
    QPointer<QWidget> owner(parent);
    QTimer::singleShot(0, [p, owner, parentless, callback = std::move(callback)] {
        // Profile or parent may have gone before the timer fires. A living owner is required even
        // for a parentless view.
        if (!p || !owner) {
            if (callback) callback(nullptr);
            return;
        }
        // The prewarmed view belongs to no window: tearing a view down inside the launcher
        // window's destruction holds the exit up; it goes at ShutdownWebView instead.
        auto* view = new QWebEngineView(parentless ? nullptr : owner.data());
        view->setPage(new WebPage(p, view));
        view->setAttribute(Qt::WA_DontShowOnScreen, false);
        // Listed before the callback gets the view, so ShutdownWebView knows it whatever the
        // callback does.
        TrackView(view);
        if (callback) callback(view);
    });
}

QWebEngineView* TakePrewarmedController(QWebEngineProfile* profile) {
    EnvironmentState& s = S();
    // The waiting view was made on the shared profile, so it suits a caller only while that
    // profile is still the shared one.
    if (!s.prewarmedController || !profile || s.sharedEnvironment != profile) return nullptr;
    QWebEngineView* v = s.prewarmedController;
    // The caller takes over a view that is hidden and has no parent; it stays on the tracked list.
    s.prewarmedController = nullptr;
    return v;
}

bool HasPrewarmedController() { return !S().prewarmedController.isNull(); }

void PrewarmController(QWidget* owner, std::function<void(bool)> done) {
    EnvironmentState& s = S();
    // prewarmCreating covers the gap until the timer in CreateController fires, when a second call
    // would otherwise make a second view.
    if (!s.sharedEnvironment || s.prewarmedController || s.prewarmCreating || !owner) {
        // done is told whether the shared profile exists, not whether a view was made, so it gets
        // true when one is already waiting.
        if (done) done(!s.sharedEnvironment.isNull());
        return;
    }
    s.prewarmCreating = true;
    CreateController(
        s.sharedEnvironment, owner,
        [done](QWebEngineView* view) {
        EnvironmentState& st = S();
        // Cleared even when no view came, or a single failure would block later attempts.
        st.prewarmCreating = false;
        if (view) {
            view->hide();
            // A blank page starts the renderer, which is what takes time.
            view->page()->setUrl(QUrl(QStringLiteral("about:blank")));
            if (st.prewarmedController && st.prewarmedController != view) {
                delete st.prewarmedController.data();
            }
            st.prewarmedController = view;
        }
        if (done) done(true);
        },
        true);
}

void web::PrewarmWebView(QWidget* owner, const QString& webViewFolderOverride,
                    std::function<void(bool)> done) {
    const QString folder = GetWebViewDataFolder(webViewFolderOverride);
    QPointer<QWidget> o(owner);
    // On success done is passed along and called from the callback; the call at the end serves
    // only requests that were not accepted.
    if (WebRuntimeAvailable() &&
        GetOrCreateEnvironment(folder, [o, done](QWebEngineProfile* profile) {
            if (profile) {
                PrewarmController(o, done);
            } else if (done) {
                done(false);
            }
        })) {
        return;
    }
    if (done) done(false);
}

void StartRePrewarm(QWidget* owner) {
    // Kept in the shared state and not in the timer, so two calls within the half second both use
    // the latest owner. PrewarmController ignores the second timer if a view is waiting or being
    // made.
    S().prewarmOwner = owner;
    QTimer::singleShot(500, [] {
        QWidget* o = S().prewarmOwner;
        if (o && o->isVisible()) PrewarmController(o, {});
    });
}

void ShutdownWebView() {
    EnvironmentState& s = S();
    CloseAllWebWindows();
    // This view is also on the tracked list, but its QPointer there turns null, so the loop below
    // does not delete it twice.
    if (s.prewarmedController) delete s.prewarmedController.data();
    s.prewarmedController = nullptr;
    // Waiters are dropped uncalled, so none of them starts a view on a profile about to be
    // deleted.
    s.environmentWaiters.clear();
    // Pages first: a profile must outlive every page made on it.
    for (auto& v : s.views) {
        if (v) delete v.data();
    }
    s.views.clear();
    s.sharedEnvironment = nullptr;
    for (auto& p : s.profiles) {
        if (p) delete p.data();
    }
    s.profiles.clear();
}

}  // namespace checkout
