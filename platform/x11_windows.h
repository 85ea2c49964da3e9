// Top-level windows of other programs on the X server (xcb + EWMH): finding a process's
// windows by class, reading their place and map state, moving and mapping them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twplatform {

struct ForeignWindow {
    std::uint32_t id = 0;
    bool visible = false;  // mapped and viewable
    bool dialog = false;   // _NET_WM_WINDOW_TYPE_DIALOG
    std::string windowClass;  // the class half of WM_CLASS
};

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// One connection to the display named by DISPLAY; every call fails softly (empty results,
// false) when there is none.
class X11Windows {
  public:
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool connected() const;
    // Top-level windows whose _NET_WM_PID is pid, in stacking order (the window manager's
    // client list, else the root window's children).
    std::vector<ForeignWindow> WindowsOfProcess(std::uint32_t pid);
    // The window's outer rectangle in root coordinates (frame included where the window
    // manager reparented it). False when the window is gone.
    bool OuterRect(std::uint32_t window, WindowRect& rect);
    bool IsVisible(std::uint32_t window);
    // Moves the window's outer top-left corner; does not wait for the server.
    void Move(std::uint32_t window, int x, int y);
    // Maps the window (shows it); does not wait.
    void Show(std::uint32_t window);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace twplatform
