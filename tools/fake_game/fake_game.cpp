// A stand-in for the game's executables, for tests and the demo.
//
// It is installed under the game's file names (TamblewickLodestar.exe, ...DX9.exe,
// TamblewickGamebryoDemo.exe) and does what the variable TW_FAKE_GAME asks, a list of
// "key=value" items separated by ";":
//   record=FILE      write argv, the working folder and the environment to FILE (JSON lines)
//   out=TEXT         print TEXT to stdout;  err=TEXT  print TEXT to stderr
//   lock=1           hold the game's running lock while it runs
//   window=now|MS|never  create an X11 window of class "Gamebryo Application", mapped at once,
//                    after MS milliseconds, or never (default: now when a display exists)
//   size=WxH         the game window's size (default 640x360)
//   dialog=MS        also create a dialog-type window of this process after MS milliseconds
//                    (the game's own message box), mapped at once when it is made
//   logs=1           write the game's log files (loading.log, device.log, session.txt) in
//                    the game folder (the folder above Bin/x64)
//   session=ITEMS    write session.txt: "started ..." and then, in order, for each of the
//                    ","-separated items world, ended, devicelost a marker line, and for
//                    pad:N N bytes of frame lines
//   crashlog=TEXT    write crash.txt with TEXT ("\n" for a line break) in the game folder
//                    when the run ends; crashenv=1 adds the environment's lines to it
//   dump=KIND[:N]    write crash.dmp when the run ends: a minidump header of the normal
//                    minimal kind (minimal) or of a full-memory kind (full), N bytes in all
//                    (default 4096)
//   run=MS           keep running this long (default 1500); "forever" until killed
//   exit=N           end with exit code N (default 0; decimal or 0x hex); the game's own
//                    32-bit codes (lost device 0x54570012, load failures 0xC000007B,
//                    0xC0000135, 0xC0000139) end with their 8-bit stand-in status
//   signal=NAME      end by the signal NAME (SEGV, ILL, ABRT, KILL, ...) instead
// Without TW_FAKE_GAME it writes its logs, shows its window when a display exists, runs for
// 1.5 seconds and exits with 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

std::map<std::string, std::string> ParsePlan(const char* text) {
    std::map<std::string, std::string> plan;
    if (!text) return plan;
    std::string s = text;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(start, end - start);
        size_t eq = item.find('=');
        if (eq != std::string::npos) plan[item.substr(0, eq)] = item.substr(eq + 1);
        start = end + 1;
    }
    return plan;
}

std::string JsonEscape(const std::string& in) {
    std::string out;
    for (unsigned char c : in) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Record(const std::string& file, int argc, char** argv) {
    // Count the descriptors it was given before opening any of its own.
    int fds = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++fds;
    }
    std::ofstream out(file, std::ios::app);
    out << "{\"pid\":" << getpid() << ",\"argv\":[";
    for (int i = 0; i < argc; ++i) out << (i ? "," : "") << '"' << JsonEscape(argv[i]) << '"';
    out << "],\"cwd\":\"" << JsonEscape(fs::current_path().string()) << "\",\"env\":[";
    bool first = true;
    for (char** e = environ; *e; ++e) {
        out << (first ? "" : ",") << '"' << JsonEscape(*e) << '"';
        first = false;
    }
    out << "],\"fds\":" << fds - 1 << "}\n";  // minus the one the listing itself holds
}

fs::path RunningLockPath() {
    fs::path dir;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v) {
        dir = fs::path(v) / "TamblewickLodestar";
    } else {
        dir = fs::temp_directory_path() / ("TamblewickLodestar-" + std::to_string(getuid()));
    }
    ::mkdir(dir.c_str(), 0700);
    return dir / "TamblewickLodestarRunning.lock";
}

int HoldRunningLock() {
    int fd = ::open(RunningLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    return fd;
}

struct Window {
    xcb_connection_t* conn = nullptr;
    xcb_window_t id = 0;
};

xcb_atom_t Atom(xcb_connection_t* conn, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}

Window CreateGameWindow(bool mapNow, int width = 640, int height = 360, bool dialog = false) {
    Window w;
    if (!std::getenv("DISPLAY")) return w;
    w.conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(w.conn)) {
        xcb_disconnect(w.conn);
        w.conn = nullptr;
        return w;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(w.conn)).data;
    w.id = xcb_generate_id(w.conn);
    uint32_t values[] = {screen->black_pixel};
    xcb_create_window(w.conn, XCB_COPY_FROM_PARENT, w.id, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    // WM_CLASS holds the instance and the class name, each NUL-terminated.
    const char cls[] = "tamblewick\0Gamebryo Application";
    const char dialogCls[] = "tamblewick\0TamblewickMessage";
    xcb_change_property(w.conn, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        dialog ? sizeof dialogCls : sizeof cls, dialog ? dialogCls : cls);
    if (dialog) {
        const xcb_atom_t type = Atom(w.conn, "_NET_WM_WINDOW_TYPE");
        const xcb_atom_t dialogType = Atom(w.conn, "_NET_WM_WINDOW_TYPE_DIALOG");
        xcb_change_property(w.conn, XCB_PROP_MODE_REPLACE, w.id, type, XCB_ATOM_ATOM, 32, 1,
                            &dialogType);
    }
    const char title[] = "Tamblewick Lodestar";
    xcb_change_property(w.conn, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_intern_atom_reply_t* pidAtom = xcb_intern_atom_reply(
        w.conn, xcb_intern_atom(w.conn, 0, 11, "_NET_WM_PID"), nullptr);
    if (pidAtom) {
        uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(w.conn, XCB_PROP_MODE_REPLACE, w.id, pidAtom->atom, XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        std::free(pidAtom);
    }
    if (mapNow) xcb_map_window(w.conn, w.id);
    xcb_flush(w.conn);
    return w;
}

void WriteLogs(const fs::path& gameFolder) {
    std::ofstream(gameFolder / "loading.log") << "Loading world data\nLoading complete\n";
    std::ofstream(gameFolder / "device.log") << "Renderer started\n";
    std::ofstream(gameFolder / "session.txt") << "session started\n";
}

void WriteSessionLog(const fs::path& gameFolder, const std::string& items) {
    std::ofstream out(gameFolder / "session.txt", std::ios::binary);
    out << "started " << ::time(nullptr) << "\n";
    size_t start = 0;
    while (start < items.size()) {
        size_t end = items.find(',', start);
        if (end == std::string::npos) end = items.size();
        const std::string item = items.substr(start, end - start);
        if (item == "world") out << "world entered Emberreach\n";
        if (item == "ended") out << "ended cleanly\n";
        if (item == "devicelost") out << "devicelost reason 0x887A0005\n";
        if (item.rfind("pad:", 0) == 0) {
            long left = std::atol(item.c_str() + 4);
            for (int frame = 0; left > 0; ++frame) {
                std::string line = "frame " + std::to_string(frame) + " ok\n";
                if (static_cast<long>(line.size()) > left) line = std::string(left - 1, '.') + "\n";
                out << line;
                left -= static_cast<long>(line.size());
            }
        }
        start = end + 1;
    }
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void WriteCrashLog(const fs::path& gameFolder, const std::string& text, bool withEnvironment) {
    std::ofstream out(gameFolder / "crash.txt", std::ios::binary);
    out << Unescape(text) << "\n";
    if (withEnvironment) {
        for (char** e = environ; *e; ++e) out << *e << "\n";
    }
}

// A minidump header ("MDMP", version 0xA793) with the kind flags at offset 24, padded.
void WriteDump(const fs::path& gameFolder, const std::string& spec) {
    const size_t colon = spec.find(':');
    const std::string kind = spec.substr(0, colon);
    const long size = colon == std::string::npos ? 4096 : std::atol(spec.c_str() + colon + 1);
    std::string dump(static_cast<size_t>(size < 32 ? 32 : size), '\0');
    std::memcpy(dump.data(), "MDMP\x93\xA7\0\0", 8);
    const std::uint64_t flags = kind == "full" ? 0x2 : 0x0;  // MiniDumpWithFullMemory
    for (int i = 0; i < 8; ++i) dump[24 + i] = static_cast<char>((flags >> (8 * i)) & 0xFF);
    std::ofstream(gameFolder / "crash.dmp", std::ios::binary) << dump;
}

int ExitStatus(const std::string& text) {
    const unsigned long code = std::strtoul(text.c_str(), nullptr, 0);
    for (const auto& s : twplatform::kExitStatusStandIns) {
        if (s.code == code) return s.status;
    }
    return static_cast<int>(code & 0xFF);
}

int SignalNumber(const std::string& name) {
    const std::pair<const char*, int> names[] = {{"SEGV", SIGSEGV}, {"ILL", SIGILL},
                                                 {"ABRT", SIGABRT}, {"KILL", SIGKILL},
                                                 {"TERM", SIGTERM}, {"FPE", SIGFPE},
                                                 {"BUS", SIGBUS}};
    for (const auto& [n, v] : names) {
        if (name == n) return v;
    }
    return SIGKILL;
}

}  // namespace

int main(int argc, char** argv) {
    auto plan = ParsePlan(std::getenv("TW_FAKE_GAME"));
    if (plan.count("record")) Record(plan["record"], argc, argv);
    if (plan.count("out")) {
        std::printf("%s\n", plan["out"].c_str());
        std::fflush(stdout);
    }
    if (plan.count("err")) std::fprintf(stderr, "%s\n", plan["err"].c_str());
    std::fflush(nullptr);

    int lockFd = plan["lock"] == "1" ? HoldRunningLock() : -1;
    const fs::path exe = fs::canonical("/proc/self/exe");
    const fs::path gameFolder = exe.parent_path().parent_path().parent_path();
    if (plan.empty() || plan["logs"] == "1") WriteLogs(gameFolder);
    if (plan.count("session")) WriteSessionLog(gameFolder, plan["session"]);

    const std::string windowMode = plan.count("window") ? plan["window"] : "now";
    int width = 640, height = 360;
    if (plan.count("size")) std::sscanf(plan["size"].c_str(), "%dx%d", &width, &height);
    Window window;
    if (windowMode == "now") window = CreateGameWindow(true, width, height);
    else if (windowMode != "never") window = CreateGameWindow(false, width, height);
    const long dialogAfter = plan.count("dialog") ? std::atol(plan["dialog"].c_str()) : -1;
    Window dialog;

    const std::string run = plan.count("run") ? plan["run"] : "1500";
    const auto start = std::chrono::steady_clock::now();
    const long mapAfter = (windowMode != "now" && windowMode != "never") ? std::atol(windowMode.c_str()) : -1;
    bool mapped = windowMode == "now";
    for (;;) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start).count();
        if (!mapped && mapAfter >= 0 && elapsed >= mapAfter && window.conn) {
            xcb_map_window(window.conn, window.id);
            xcb_flush(window.conn);
            mapped = true;
        }
        if (dialogAfter >= 0 && !dialog.conn && elapsed >= dialogAfter) {
            dialog = CreateGameWindow(true, 360, 140, true);
        }
        if (run != "forever" && elapsed >= std::atol(run.c_str())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window.conn) xcb_disconnect(window.conn);
    if (dialog.conn) xcb_disconnect(dialog.conn);
    // The game writes its crash log and dump as it fails.
    if (plan.count("crashlog")) WriteCrashLog(gameFolder, plan["crashlog"], plan["crashenv"] == "1");
    if (plan.count("dump")) WriteDump(gameFolder, plan["dump"]);
    if (lockFd >= 0) ::close(lockFd);
    if (plan.count("signal")) {
        const int sig = SignalNumber(plan["signal"]);
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    return plan.count("exit") ? ExitStatus(plan["exit"]) : 0;
}
