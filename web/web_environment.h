// The browser environment of the web windows: one persistent profile per browser-data folder,
// shared by every web window of the process, and one view made in advance (the prewarmed view)
// that the next web window takes over instead of making its own.
//
// Everything here runs on the window thread. Creation completes through the event loop, so a
// caller that asks while a creation runs waits in line and is answered in order.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace checkout {

// The launcher data folder: the override when given, else the user's data folder +
// "/TamblewickLodestar"; empty when that cannot be found. Nothing is created.
QString GetLauncherDataFolder(const QString& override);
// The browser-data folder: the override when given, else the launcher data folder (never its
// override) + "/WebView2"; empty when that is empty.
QString GetWebViewDataFolder(const QString& override);

// Whether the browser engine can run (its helper process is installed).
bool WebRuntimeAvailable();

// Called with the environment (a profile), or null when it could not be made.
using EnvironmentCallback = std::function<void(QWebEngineProfile* profile)>;
// The shared environment for folder (the first folder ever asked for), or one of its own for
// any other folder. True when callback has been or will be called; false when nothing could
// start (callback never called).
bool GetOrCreateEnvironment(const QString& folder, EnvironmentCallback callback);

// The shared environment, or null.
QWebEngineProfile* SharedEnvironment();
// Forgets the shared environment after a view could not be made on it, so the next caller
// makes a new one for the same folder.
void DropSharedEnvironment(QWebEngineProfile* profile);

// Makes a view on profile as a child of parent, completing through the event loop; the
// callback gets null when parent went away meanwhile.
// parentless: the view gets no parent (parent only has to be alive).
void CreateController(QWebEngineProfile* profile, QWidget* parent,
                      std::function<void(QWebEngineView*)> callback, bool parentless = false);

// Takes the prewarmed view when it was made on profile (it is gone from here afterwards).
QWebEngineView* TakePrewarmedController(QWebEngineProfile* profile);
bool HasPrewarmedController();

namespace web {
// After the launcher window shows: starts the shared environment and a hidden view parented to
// owner. done(false) when the engine is missing or the environment cannot start.
void PrewarmWebView(QWidget* owner, const QString& webViewFolderOverride,
                    std::function<void(bool)> done);
}  // namespace web
// A hidden view made in advance, when none exists or is being made and owner still exists.
void PrewarmController(QWidget* owner, std::function<void(bool)> done);
// 500 ms after a sign-in or checkout window closes: prewarms again for owner when it is visible.
void StartRePrewarm(QWidget* owner);

// Every web view's page is deleted before its profile: views register here.
void TrackView(QWebEngineView* view);
// At exit: closes the open web windows and the prewarmed view, then releases the environments.
void ShutdownWebView();

}  // namespace checkout
