/*
 * Carries out what a click asks for and takes back what the web windows report. HandleAction runs
 * one Action at a time against the shared app state: setup work goes to startSetupJob and is
 * skipped while a job is Busy, web work goes to OpenWebWindow with the browser as fallback, and
 * the remaining actions change a setting or open the game folder. Web windows answer later through
 * the callbacks built here, which refresh the signed-in user first and then pass a panel state to
 * the sinks. A checkout item id must be set before its CheckoutItem action is handled, because
 * handling it takes the id away.
 */
#include "window/action_dispatcher.h"

#include <QFileDialog>
#include <QMessageBox>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/app_state.h"
#include "core/state_files.h"
#include "crash/renderer_fallback.h"
#include "platform/shell_open.h"
#include "window/dropdown.h"
#include "window/launcher_services.h"
#include "window/main_window.h"
#include "window/page_frame.h"

namespace lodestar {
namespace {

twlauncher::AppState& A() { return twlauncher::App(); }
bool Busy() { return A().setupState == twlauncher::SetupState::Busy; }

// Only web addresses reach the browser; anything else (a file, a scheme of another program)
// is refused here, whatever set the link.
void OpenInBrowser(const QString& address) {
    const QString lower = address.left(8).toLower();
    if (!lower.startsWith(QLatin1String("https://")) &&
        !lower.startsWith(QLatin1String("http://"))) {
        return;
    }
    twplatform::ShellOpen(address.toStdString());
}

QWidget* MainWindowWidget() { return Win().mainWindow.data(); }

// Web window callbacks can arrive after the main window is gone, so they check this before they
// touch it.
bool WindowExists() { return !Win().mainWindow.isNull(); }

// The Store item of the pending CheckoutItem; empty when none was handed over.
std::string g_pendingCheckoutItem;

// Shared end of both checkout callbacks; the sink decides which panel shows the state.
void CheckoutOutcome(checkout::Outcome outcome,
                     const std::function<void(CheckoutPanelState)>& sink) {
    // Refreshed before the early return, so that a sign-in made inside the checkout window is
    // picked up even when the buyer just closes it.
    RefreshSignedInUser();
    // Closed leaves the panel as it was. The window test also protects the mainWindow calls below.
    if (outcome == checkout::Outcome::Closed || !WindowExists()) return;
    auto show = [&](CheckoutPanelState s) {
        if (sink) sink(s);
    };
    switch (outcome) {
        case checkout::Outcome::Confirmed:
            show(CheckoutPanelState::Complete);
            Win().mainWindow->activateWindow();
            Win().mainWindow->raise();
            break;
        case checkout::Outcome::Pending:
            show(CheckoutPanelState::Pending);
            Win().mainWindow->activateWindow();
            Win().mainWindow->raise();
            break;
        // Confirming arrives while the web window is still open, so the main window is not raised
        // over it here, unlike for the two results above.
        default:
            show(CheckoutPanelState::Confirming);
            break;
    }
    LogStatus();
}

// Looks at the entry itself without following a link, so a link with a missing target still
// counts. The error_code form does not throw; on an error the status is unknown and the result is
// false.
bool HasEntry(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

QString ReinstallQuestionText() {
    return QStringLiteral(
        "Reinstall Tamblewick Lodestar?\n\nThis gives you a fresh game folder: the game's download "
        "cache and every damaged file are replaced. Use it when the game still looks or runs "
        "wrong after Repair (for example missing or white textures).\n\nKept: your settings, "
        "screenshots, sign-in and add-on choices. Files that are still good are reused, the rest "
        "is downloaded again. If anything goes wrong, your previous files are put back.");
}

DialogHooks& Dialogs() {
    static DialogHooks hooks;
    return hooks;
}

void ResetDialogs() { Dialogs() = DialogHooks{}; }

CheckoutStatusSinks& CheckoutSinks() {
    static CheckoutStatusSinks sinks;
    return sinks;
}

// The return address travels as a query value, so its own separators must be escaped:
// "/zenith/?launcher=1" becomes "%2Fzenith%2F%3Flauncher%3D1". Only the four characters below are
// handled; a return address that gains a '&', '#' or '%' needs a case for it.
QString SignInAddress() {
    const QString ret = SiteOrigin() + QStringLiteral("/zenith/?launcher=1");
    QString encoded;
    for (QChar c : ret) {
        switch (c.unicode()) {
            case ':':
                encoded += QStringLiteral("%3A");
                break;
            case '/':
                encoded += QStringLiteral("%2F");
                break;
            case '?':
                encoded += QStringLiteral("%3F");
                break;
            case '=':
                encoded += QStringLiteral("%3D");
                break;
            default:
                encoded += c;
                break;
        }
    }
    return SiteOrigin() + QStringLiteral("/login/?_xfRedirect=") + encoded;
}

// Each call returns a fresh set for a plain checkout; the sign-in paths turn signIn on in their
// own copy. The callback captures nothing, so it can outlive the caller.
checkout::WebOptions MakeWebWindowOptions() {
    checkout::WebOptions o;
    o.signIn = false;
    o.signedInChanged = [] { RepaintCallback(); };
    return o;
}

void RepaintCallback() { RefreshSignedInUser(); }

void CheckoutOutcomeToState(checkout::Outcome outcome) {
    CheckoutOutcome(outcome, CheckoutSinks().showZenith);
}

void CheckoutOutcomeToPage(checkout::Outcome outcome, const std::string& itemId) {
    const auto& sink = CheckoutSinks().showItem;
    CheckoutOutcome(outcome, [&](CheckoutPanelState s) {
        // CheckoutOutcome sees this wrapper, which is never empty, so a page that installed no
        // sink has to be caught here.
        if (sink) sink(s, itemId);
    });
}

std::function<void(checkout::Outcome)> MakeCheckoutOutcomeReopen(const QString& address,
                                                                 const std::string& itemId) {
    // Address and item are copied because the callback runs long after the click. The outcome
    // itself is ignored: what counts is whether a user is signed in after the refresh, so a
    // sign-in that was given up ends here without a checkout.
    return [address, itemId](checkout::Outcome) {
        RefreshSignedInUser();
        if (!A().signedInUser.empty() && WindowExists()) OpenItemCheckoutWindow(address, itemId);
    };
}

void SetPendingCheckoutItem(const std::string& itemId) { g_pendingCheckoutItem = itemId; }

void OpenItemCheckoutWindow(const QString& address, const std::string& itemId) {
    const checkout::WebOptions options = MakeWebWindowOptions();
    auto outcome = [itemId](checkout::Outcome o) { CheckoutOutcomeToPage(o, itemId); };
    // True can also mean that an open window was brought forward, and then this outcome callback
    // is dropped. After false it is never called, so a checkout finished in the browser sends no
    // status to the page.
    if (!checkout::OpenWebWindow(MainWindowWidget(), address, outcome, options)) {
        OpenInBrowser(address);
    }
}

// Expects that no setup job is running; HandleAction checks that before it shows the picker. The
// install folder is set first because the steps after it describe that folder.
void ApplyChosenFolder(const std::string& chosen) {
    twlauncher::AppState& app = A();
    LauncherServices& svc = Services();
    const std::filesystem::path folder(chosen);
    // A folder whose entries cannot be read counts as one without an installation.
    const bool existing =
        HasEntry(folder / "Play Tamblewick.exe") || HasEntry(folder / "TamblewickDemo");
    // A folder that holds an installation is used as it is. Otherwise a subfolder is added, so
    // picking "Games" installs into "Games/TamblewickLodestar" and does not spread the game's
    // files among others.
    app.options.installDir = existing ? chosen : (folder / "TamblewickLodestar").string();
    app.installedVersion = svc.getInstalledBuild(app.options.installDir);
    // The facts about the old folder are cleared before the add-on sizes are loaded again and the
    // check job starts.
    app.installedKnown = false;
    app.folderBytes = 0;
    app.stonemarkSize.exchange(0);
    app.mosslingSize.exchange(0);
    twlauncher::LoadAddonSizes();
    // The two add-ons differ: an installed Stonemark switches its choice on but a missing one
    // leaves the choice alone, while the Mossling choice is overwritten either way.
    if (svc.isStonemarkInstalled(app.options.installDir)) app.stonemarkChoice = true;
    app.mosslingChoice = svc.isMosslingInstalled(app.options.installDir);
    twlauncher::LoadRendererChoice();
    svc.startSetupJob(false, true, false);
}

void ChooseInstallFolder() {
    const QString title = QStringLiteral("Choose a folder for Tamblewick Lodestar");
    std::optional<std::string> chosen;
    if (Dialogs().pickFolder) {
        chosen = Dialogs().pickFolder(title);
    } else {
        const QString dir = QFileDialog::getExistingDirectory(MainWindowWidget(), title);
        if (!dir.isEmpty()) chosen = dir.toStdString();
    }
    // Covers a cancelled dialog as well as a hook that returns nullopt or an empty path.
    if (!chosen || chosen->empty()) return;
    ApplyChosenFolder(*chosen);
}

// Cases that only open a window, link or folder clear repaint; the others fall through to
// LogStatus at the end. None returns at once.
void HandleAction(Action action) {
    twlauncher::AppState& app = A();
    LauncherServices& svc = Services();
    bool repaint = true;
    switch (action) {
        case Action::None:
            return;
        case Action::Repaint:
            break;
        case Action::Play:
            // The page changes even while a job is running; only the start of a new job is held
            // back.
            GoToPage(PageId::Home);
            if (!Busy()) svc.startSetupJob(false, false, false);
            break;
        case Action::Repair:
            if (!Busy()) svc.startSetupJob(true, false, false);
            break;
        case Action::Reinstall:
            if (!Busy()) {
                bool yes = false;
                if (Dialogs().askReinstall) {
                    yes = Dialogs().askReinstall(ReinstallQuestionText());
                } else {
                    // Anything but an explicit Yes, such as closing the dialog, counts as No.
                    yes = QMessageBox::question(
                              MainWindowWidget(), QStringLiteral("Tamblewick Lodestar"),
                              ReinstallQuestionText(), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
                }
                if (yes) svc.startSetupJob(true, false, true);
            }
            break;
        case Action::ChangeFolder:
            if (!Busy()) ChooseInstallFolder();
            break;
        case Action::Cancel:
            // Raises a flag and returns without waiting, so the job may still be running after
            // this.
            app.cancelRequested.exchange(true);
            app.statusText = "Finishing the current file and cancelling safely...";
            break;
        case Action::ToggleShortcut:
            app.createShortcut = !app.createShortcut;
            break;
        case Action::OpenLink:
            repaint = false;
            OpenInBrowser(PendingLinkUrl());
            break;
        case Action::CheckoutMembership: {
            repaint = false;
            const QString link = PendingLinkUrl();
            if (!checkout::OpenWebWindow(MainWindowWidget(), link, CheckoutOutcomeToState,
                                         MakeWebWindowOptions())) {
                OpenInBrowser(link);
            }
            break;
        }
        case Action::SignIn: {
            repaint = false;
            checkout::WebOptions options = MakeWebWindowOptions();
            options.signIn = true;
            const QString address = SignInAddress();
            if (!checkout::OpenWebWindow(
                    MainWindowWidget(), address, [](checkout::Outcome) { RepaintCallback(); },
                    options)) {
                OpenInBrowser(address);
            }
            break;
        }
        case Action::SignOut:
            repaint = false;
            checkout::SignOutWeb(
                MainWindowWidget(), QString::fromStdString(UserFilePath()), [](int) {}, QString(),
                QString());
            RefreshSignedInUser();
            break;
        case Action::CycleRenderer: {
            using twlauncher::RendererChoice;
            const RendererChoice r = app.renderer.load();
            // The cycle is Automatic, DirectX12, DirectX9 and back to Automatic. The new value is
            // stored before SaveRendererChoice, which is not passed the choice.
            app.renderer.store(r == RendererChoice::Automatic   ? RendererChoice::DirectX12
                               : r == RendererChoice::DirectX12 ? RendererChoice::DirectX9
                                                                : RendererChoice::Automatic);
            twlauncher::SaveRendererChoice();
            twlauncher::ResetRendererFallback(app.options.installDir);
            break;
        }
        case Action::ToggleStonemark:
            if (!Busy()) {
                app.stonemarkChoice = !app.stonemarkChoice;
                // Nothing is downloaded or removed here. The message appears only when setup is
                // Ready and the new choice differs from what is in the folder, since only then
                // does the next Play have something to do.
                if (app.setupState == twlauncher::SetupState::Ready &&
                    app.stonemarkChoice != svc.isStonemarkInstalled(app.options.installDir)) {
                    app.statusText = app.stonemarkChoice
                                         ? "Stonemark will be downloaded when you press Play."
                                         : "Stonemark will be removed when you press Play.";
                }
            }
            break;
        case Action::ToggleMossling:
            if (!Busy()) {
                app.mosslingChoice = !app.mosslingChoice;
                if (app.setupState == twlauncher::SetupState::Ready &&
                    app.mosslingChoice != svc.isMosslingInstalled(app.options.installDir)) {
                    app.statusText = app.mosslingChoice
                                         ? "Mossling will be downloaded when you press Play."
                                         : "Mossling will be removed when you press Play.";
                }
            }
            break;
        case Action::OpenGameFolder:
            repaint = false;
            if (!app.options.installDir.empty()) {
                // Goes straight to ShellOpen because OpenInBrowser lets only web addresses pass.
                twplatform::ShellOpen(twplatform::FolderUrl(app.options.installDir));
            }
            break;
        case Action::CheckoutItem: {
            repaint = false;
            const QString address = PendingLinkUrl();
            // Taking the id also empties it, so a later CheckoutItem that sets none cannot report
            // under this item.
            const std::string itemId = std::exchange(g_pendingCheckoutItem, std::string());
            if (!checkout::GetSignedInName(QString()).isEmpty()) {
                OpenItemCheckoutWindow(address, itemId);
            } else {
                // Signed out, the sign-in window comes first and its callback opens the checkout.
                // If it cannot open, the browser gets the item's address, not the sign-in page.
                checkout::WebOptions options = MakeWebWindowOptions();
                options.signIn = true;
                if (!checkout::OpenWebWindow(MainWindowWidget(), SignInAddress(),
                                             MakeCheckoutOutcomeReopen(address, itemId), options)) {
                    OpenInBrowser(address);
                }
            }
            break;
        }
    }
    if (repaint) LogStatus();
}

}  // namespace lodestar
