/*
 * Reads the protected sign-in file and the player name kept beside it, and clears both along with
 * the site's cookies at sign-out. Reading is synchronous and overwrites plaintext buffers as it
 * goes. Sign-out is a chain of event loop callbacks: obtain the profile, start a hidden view on a
 * blank page, list the cookies, delete them, then report. Its progress lives in one process-wide
 * SignOutState, so a second request is turned away while one runs, and the steps that end a run go
 * through FinishSignOut.
 */
#include "web/stored_sign_in.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/secret_store.h"
#include "platform/text.h"
#include "tw_build_settings.h"
#include "web/json_field.h"
#include "web/sign_in_text.h"
#include "web/web_environment.h"
#include "web/web_page.h"

namespace checkout {
namespace {

// Reads the whole file into one buffer that is wiped afterwards by its owner.
bool ReadSmallFile(const QString& path, SecretString& out, qint64 limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    // The limit is tested before the buffer is sized, so an oversized file costs no memory. An
    // empty file counts as a failure.
    if (size <= 0 || size > limit) return false;
    out.resize(std::size_t(size));
    // A short read is a failure too, and out may then hold part of the file; the caller's
    // SecretString zeroes it when it dies.
    return f.read(out.data(), size) == size;
}

}  // namespace

StoredSignIn ReadStoredSignIn(const QString& folder) {
    StoredSignIn result;
    if (folder.isEmpty()) return result;
    SecretString blob;
    if (!ReadSmallFile(folder + QStringLiteral("/web-signin.bin"), blob, 4096)) return result;
    std::string plainBuffer;
    const bool ok = twplatform::UnprotectSignInBlob(blob.view(), plainBuffer);
    WipeSecretString(blob);
    if (!ok) return result;
    // UnprotectSignInBlob fills an ordinary std::string, which does not zero itself, so the text
    // is copied into a SecretString and the source overwritten by hand.
    SecretString plain(plainBuffer);
    WipeSecretString(plainBuffer);
    SecretString token;
    QString user;
    // The file holds either a JSON object with token and user or the bare token. "{" is no token
    // byte, so the first byte tells them apart. A bare token leaves user empty.
    if (!plain.empty() && plain[0] == '{') {
        token = JsonStringField(plain.view(), "token");
        SecretString u = JsonStringField(plain.view(), "user");
        user = QString::fromStdU16String(twplatform::Utf8ToUtf16(u.view()));
    } else {
        token = plain;
    }
    WipeSecretString(plain);
    // An invalid token also discards the user name read beside it, since result has not been
    // filled yet.
    if (!IsValidStoredToken(token.view())) {
        WipeSecretString(token);
        return result;
    }
    result.token = std::move(token);
    result.user = user;
    return result;
}

QString ReadWebUserName(const QString& folder) {
    QFile f(folder + QStringLiteral("/web-user.txt"));
    // The folder is tested before the open: with an empty folder the path would point at the file
    // system's root.
    if (folder.isEmpty() || !f.open(QIODevice::ReadOnly)) return QString();
    // readLine keeps the line feed, so it is cut off first, then carriage returns and spaces:
    // "Anna \r\n" gives "Anna".
    QByteArray line = f.readLine(4096);
    if (const qsizetype lf = line.indexOf('\n'); lf >= 0) line.truncate(lf);
    while (!line.isEmpty() && (line.endsWith('\r') || line.endsWith(' '))) line.chop(1);
    // Written as at most 64 UTF-16 units: read back as many, never half a character.
    return CutToUnits(QString::fromStdU16String(twplatform::Utf8ToUtf16(line.toStdString())),
                      kSignedInNameUnits);
}

void WriteWebUserName(const QString& folder, const QString& name) {
    // mkdir makes one level only. If the parent is missing as well, the open below fails and
    // nothing is written.
    QDir().mkdir(folder);
    QFile f(folder + QStringLiteral("/web-user.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    // The name is written at its full length; ReadWebUserName applies the limit. QChar holds one
    // 16-bit unit, so the buffer can be viewed as char16_t without a copy.
    f.write(QByteArray::fromStdString(
        twplatform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.constData()),
                                                    std::size_t(name.size())))) + '\n');
}

// The first source with a name wins: the sign-in file, then web-user.txt, then a fixed name when
// just a token is there. An empty result therefore means no data folder, or neither token nor
// name.
QString web::GetSignedInName(const QString& dataFolderOverride) {
    const QString folder = GetLauncherDataFolder(dataFolderOverride);
    if (folder.isEmpty()) return QString();
    StoredSignIn stored = ReadStoredSignIn(folder);
    // Taken before the wipe, which empties the token; only its presence matters here.
    const bool hasToken = !stored.token.empty();
    WipeSecretString(stored.token);
    if (!stored.user.isEmpty()) return stored.user;
    const QString name = ReadWebUserName(folder);
    if (!name.isEmpty() || !hasToken) return name;
    return QStringLiteral("Tamblewick player");
}

// --- sign-out ------------------------------------------------------------------------------

namespace {

// The one sign-out in progress. Profile and view are held weakly because either can be destroyed
// between two callbacks. FinishSignOut resets everything but count, which SignOutWeb zeroes before
// the next run.
struct SignOutState {
    std::function<void(int)> pending;
    bool running = false;
    int count = 0;
    QPointer<QWebEngineProfile> profile;
    QPointer<QWebEngineView> controller;  // hidden; its page brings the profile's store up
    std::vector<QMetaObject::Connection> connections;
};

SignOutState& Out() {
    static SignOutState s;
    return s;
}

void FinishSignOut() {
    // Deferred because callers may be inside a signal of the store or a callback of the view
    // deleted here. It also means that a sign-out failing at the start reports only after
    // SignOutWeb has returned.
    QTimer::singleShot(0, [] {
        SignOutState& s = Out();
        for (auto& c : s.connections) QObject::disconnect(c);
        s.connections.clear();
        s.profile = nullptr;
        if (s.controller) delete s.controller.data();
        s.controller = nullptr;
        // The callback is moved out and running cleared before it is called, so done may itself
        // start another sign-out.
        auto done = std::move(s.pending);
        s.pending = nullptr;
        s.running = false;
        if (done) done(s.count);
    });
}

// A cookie of one of the site's two hosts, whatever its path: a host-only cookie of either
// host or a domain cookie set for either.
bool IsSiteCookie(const QNetworkCookie& c) {
    // The marker of AfterStoreBarrier is set on the site's own host and would otherwise be deleted
    // and counted as a sign-in cookie.
    if (c.name() == "tw-signout-barrier") return false;
    QString domain = c.domain().toLower();
    // A domain cookie carries a leading dot and a host-only cookie does not; without the dot both
    // compare alike.
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    const QString site = QString::fromUtf8(twbuild::kSiteHost).toLower();
    return domain == site || domain == QLatin1String("www.") + site;
}

// Runs then once every cookie operation asked for before it has been answered: the store
// answers in order, so a marker cookie's arrival means the ones before have arrived.
void AfterStoreBarrier(QWebEngineCookieStore* store, std::function<void()> then) {
    // Each barrier has its own value, so the second one, waiting for "2", is not released by a
    // late report of marker "1".
    static int serial = 0;
    QNetworkCookie marker(QByteArray("tw-signout-barrier"), QByteArray::number(++serial));
    marker.setDomain(QString::fromUtf8(twbuild::kSiteHost));
    marker.setPath(QStringLiteral("/"));
    // Should the deletion below never be reached, the marker lapses by itself after a minute.
    marker.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(60));
    const QByteArray value = marker.value();
    // The handler has to disconnect itself, but the connection exists only once connect returns.
    // The shared pointer lets the lambda see the value assigned afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                                   [store, value, marker, connection, then](const QNetworkCookie& c) {
        if (c.name() != "tw-signout-barrier" || c.value() != value) return;
        QObject::disconnect(*connection);
        store->deleteCookie(marker);
        then();
    });
    // Set after connecting, so the marker's arrival cannot be missed.
    store->setCookie(marker, QUrl(QStringLiteral("https://") + QString::fromUtf8(twbuild::kSiteHost) +
                                  QStringLiteral("/")));
}

void DeleteSiteCookies(QWebEngineProfile* profile) {
    QWebEngineCookieStore* store = profile->cookieStore();
    QPointer<QWebEngineProfile> p(profile);
    // Every cookie of the two hosts, whatever its path: asking the store for the cookies a
    // request to each origin would carry misses those of narrower paths.
    AfterStoreBarrier(store, [store, p] {
        // Shared, because the callback of the second barrier still needs the list after this one
        // has returned.
        auto found = std::make_shared<std::vector<QNetworkCookie>>();
        for (const QNetworkCookie& c : KnownCookies(p)) {
            if (IsSiteCookie(c)) found->push_back(c);
        }
        // With nothing to delete, count keeps the 0 that SignOutWeb gave it.
        if (found->empty()) return FinishSignOut();
        auto removed = std::make_shared<std::vector<QNetworkCookie>>();
        // Connected before the first deletion so that no removal is missed, and stored so that
        // FinishSignOut can disconnect it.
        Out().connections.push_back(QObject::connect(
            store, &QWebEngineCookieStore::cookieRemoved, store,
            [removed](const QNetworkCookie& c) { removed->push_back(c); }));
        for (const QNetworkCookie& c : *found) store->deleteCookie(c);
        // This marker is set after the deletions were asked for, so its arrival means they have
        // been answered.
        AfterStoreBarrier(store, [found, removed] {
            // Count each asked-for cookie whose removal the store reported.
            int n = 0;
            for (const QNetworkCookie& c : *found) {
                for (const QNetworkCookie& r : *removed) {
                    // The identifier is name, domain and path, without the value. If three cookies
                    // were asked for and two are reported, n is 2; a reported barrier marker is
                    // not in found and adds nothing, and the break stops a repeated report from
                    // counting twice.
                    if (r.hasSameIdentifier(c)) {
                        ++n;
                        break;
                    }
                }
            }
            Out().count = n;
            FinishSignOut();
        });
    });
}

}  // namespace

void web::SignOutWeb(QWidget* owner, const QString& gameUserFile, std::function<void(int)> done,
                const QString& dataFolderOverride, const QString& webViewFolderOverride) {
    const QString folder = GetLauncherDataFolder(dataFolderOverride);
    if (!folder.isEmpty()) {
        // The files go before the check for a running sign-out, so even a call answered with -1
        // clears them.
        QFile::remove(folder + QStringLiteral("/web-signin.bin"));
        QFile::remove(folder + QStringLiteral("/web-user.txt"));
    }
    // Opening for writing would create a missing file, so only an existing one is emptied.
    if (!gameUserFile.isEmpty() && QFile::exists(gameUserFile)) {
        QFile f(gameUserFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.close();
    }
    SignOutState& s = Out();
    if (s.running) {
        if (done) done(-1);
        return;
    }
    s.running = true;
    s.pending = std::move(done);
    s.count = 0;
    QPointer<QWidget> o(owner);
    const bool started =
        WebRuntimeAvailable() &&
        GetOrCreateEnvironment(GetWebViewDataFolder(webViewFolderOverride),
                               [o](QWebEngineProfile* profile) {
                                   // The owner is checked as well, since CreateController needs a
                                   // living parent for the view.
                                   if (!profile || !o) {
                                       Out().count = -1;
                                       return FinishSignOut();
                                   }
                                   Out().profile = profile;
                                   QPointer<QWebEngineProfile> p(profile);
                                   CreateController(profile, o, [p](QWebEngineView* view) {
                                       if (!view || !p) {
                                           Out().count = -1;
                                           return FinishSignOut();
                                       }
                                       view->hide();
                                       Out().controller = view;
                                       // The profile's cookie store answers once a page of
                                       // it has started.
                                       QObject::connect(view->page(), &QWebEnginePage::loadFinished,
                                                        view, [p](bool) {
                                                            if (p) DeleteSiteCookies(p);
                                                        }, Qt::SingleShotConnection);
                                       // Loaded after loadFinished is connected; the single-shot
                                       // connection keeps a later load from starting the deletion
                                       // again.
                                       view->page()->setUrl(QUrl(QStringLiteral("about:blank")));
                                   });
                               });
    // When started is false the callback above was not taken up, so the failure has to be reported
    // from here.
    if (!started) {
        s.count = -1;
        FinishSignOut();
    }
}

}  // namespace checkout
