// Worker messages: the records the worker threads post, delivered as Qt events to the window
// thread, and their handlers.
//
// A worker posts through App().sink (a WindowMessageSink while the window exists). The sink
// wraps the record in a WorkerEvent posted to the window's gate object; from then on the event
// owns the record, and the record is freed exactly once: by the handler's end, or with the
// event when the gate goes away first. A post after the window is gone fails and leaves the
// record with its poster.
//
// The same gate serves RunOnWindowThread: a worker asks the window thread to run a function
// and waits; it gives up (false) when the window is gone, so shutdown never deadlocks.
//
// Index:
//   WindowGate, WindowMessageSink, WorkerEvent    delivery
//   AttachWindowGate, DetachWindowGate            the window's birth and end
//   HandleWorkerMessage and the five handlers
//   ShowFoundGameStatus, LauncherUpdatedText
//   RunOnWindowThread
#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/worker_messages.h"

namespace lodestar {

// The event that carries one worker record.
class WorkerEvent final : public QEvent {
  public:
    static QEvent::Type EventType();
    explicit WorkerEvent(std::unique_ptr<twlauncher::WorkerMessage> record);
    ~WorkerEvent() override;
    std::unique_ptr<twlauncher::WorkerMessage> Take() { return std::move(record_); }
    // Number of worker events alive (tests check that none is left behind).
    static int LiveCount();

  private:
    std::unique_ptr<twlauncher::WorkerMessage> record_;
    static std::atomic<int> live_;
};

// The window thread's receiver of worker events and run requests.
class WindowGate final : public QObject {
  public:
    explicit WindowGate(QObject* parent = nullptr);
    ~WindowGate() override;

  protected:
    void customEvent(QEvent* e) override;
};

// The sink that AppState holds while the window exists. Thread-safe.
class WindowMessageSink final : public twlauncher::WorkerMessageSink {
  public:
    bool Post(std::unique_ptr<twlauncher::WorkerMessage>& record) override;
};

// Makes gate the receiver of worker records and run requests and sets App().sink.
void AttachWindowGate(WindowGate* gate);
// Resets App().sink and stops all delivery; later posts fail.
void DetachWindowGate();

// Handles one record on the window thread; the record is freed on return.
void HandleWorkerMessage(std::unique_ptr<twlauncher::WorkerMessage> record);
void OnSetupProgress(const twlauncher::SetupProgress& record);
void OnSetupFinished(const twlauncher::SetupFinished& record);
void OnContentRefreshed(bool changed);
void OnFolderSize(std::uint64_t bytes);
// The game start's request for a sign-in ticket: answered at once with no ticket when nobody
// is signed in, else through the web window's ticket page.
void OnTicketRequest(const twlauncher::TicketRequest& record);

// The status when the start-up job is skipped because a game was found.
void ShowFoundGameStatus();
// "Launcher updated to B312." and, with alsoUpdated, " Also updated <name>."
std::string LauncherUpdatedText(const std::string& alsoUpdated);

// Runs fn on the window thread and waits until it ran: true. False, without running it, when
// the window is gone or goes away before fn's turn. On the window thread fn runs at once.
bool RunOnWindowThread(std::function<void()> fn);

}  // namespace lodestar
