// Records that the worker threads post to the window, and the sink that receives them.
//
// Ownership: the poster allocates a record and hands it to the sink; on success the window
// thread owns (and frees) it; when posting fails the sink gives it back and the poster frees it.
// With std::unique_ptr both cases are automatic: Post() consumes the record only on success.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace twlauncher {

enum class WorkerMessageType : std::uint32_t {
    SetupProgress = 0x8001,     // WM_SETUP_PROGRESS
    SetupFinished = 0x8002,     // WM_SETUP_FINISHED
    ContentRefreshed = 0x8003,  // WM_CONTENT_REFRESHED
    TicketRequest = 0x8004,     // WM_TICKET_REQUEST
    FolderSize = 0x8005,        // WM_FOLDER_SIZE
};

struct WorkerMessage {
    virtual ~WorkerMessage() = default;
    virtual WorkerMessageType type() const = 0;
};

struct SetupProgress final : WorkerMessage {
    std::int32_t percent = 0;  // 0 to 100
    std::string text;
    WorkerMessageType type() const override { return WorkerMessageType::SetupProgress; }
};

struct SetupFinished final : WorkerMessage {
    std::string error;          // empty on success, else the whole message to show
    bool closeLauncher = false;   // the game was started; the window closes
    bool restartLauncher = false;  // the installed launcher was replaced; restart it
    std::string alsoUpdated;    // file name of another launcher copy this job replaced
    std::string version;        // installed build after the job
    bool installed = false;
    bool stonemarkInstalled = false;
    bool mosslingInstalled = false;
    std::uint64_t stonemarkDiskBytes = 0;
    std::uint64_t mosslingDiskBytes = 0;
    WorkerMessageType type() const override { return WorkerMessageType::SetupFinished; }
};

struct ContentRefreshed final : WorkerMessage {
    bool changed = false;
    WorkerMessageType type() const override { return WorkerMessageType::ContentRefreshed; }
};

// The automatic sign-in ticket for the game; both empty when none was obtained.
struct Ticket {
    std::string login;
    std::string ticket;
};

// Asks the window thread for a ticket; the window fulfils the promise exactly once.
struct TicketRequest final : WorkerMessage {
    std::shared_ptr<std::promise<Ticket>> promise;
    WorkerMessageType type() const override { return WorkerMessageType::TicketRequest; }
};

struct FolderSize final : WorkerMessage {
    std::uint64_t bytes = 0;
    WorkerMessageType type() const override { return WorkerMessageType::FolderSize; }
};

// Implemented by the window (posted Qt events) and by tests (a recording sink). Thread-safe.
class WorkerMessageSink {
public:
    virtual ~WorkerMessageSink() = default;
    // Takes the record and returns true when it was posted; on false the record is still owned
    // by the caller's unique_ptr and freed there.
    virtual bool Post(std::unique_ptr<WorkerMessage>& record) = 0;
};

}  // namespace twlauncher
