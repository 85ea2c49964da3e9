/*
 * Finds the top-level windows of another process and reads, moves or maps them over an X
 * connection of its own. The constructor connects once; when that fails, conn stays null and the
 * methods answer empty or false, or do nothing. The EWMH atoms are tracked separately:
 * WindowsOfProcess needs them, while OuterRect only adds the frame when they are there. Queries
 * wait for the server's reply, whereas Move and Show send their request and return.
 */
#include "platform/x11_windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>

namespace twplatform {

// conn is null or a connection that worked when it was opened. The contents of ewmh count only
// while ewmhReady is true.
struct X11Windows::State {
    xcb_connection_t* conn = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_window_t root = 0;
};

X11Windows::X11Windows() : s_(std::make_unique<State>()) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    // xcb_connect reports failure through the error state and not by a null pointer, and even a
    // failed connection has to be released with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    s_->conn = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // xcb_connect gives the number of the screen that DISPLAY names; the iterator has to be
    // stepped to it to find its root window.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    s_->root = it.data ? it.data->root : 0;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &s_->ewmh);
    s_->ewmhReady = cookies && xcb_ewmh_init_atoms_replies(&s_->ewmh, cookies, nullptr);
}

X11Windows::~X11Windows() {
    if (s_->ewmhReady) xcb_ewmh_connection_wipe(&s_->ewmh);
    if (s_->conn) xcb_disconnect(s_->conn);
}

bool X11Windows::connected() const { return s_->conn != nullptr; }

namespace {

// Prefers the window manager's own client list. Below a reparenting window manager the root's
// children are mostly frames, which do not carry the client's properties, so they serve only when
// the list is missing or empty.
std::vector<xcb_window_t> TopLevels(xcb_connection_t* c, xcb_ewmh_connection_t* ewmh, bool ewmhReady,
                                    xcb_window_t root) {
    std::vector<xcb_window_t> out;
    if (ewmhReady) {
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_stacking_reply(
                ewmh, xcb_ewmh_get_client_list_stacking(ewmh, 0), &list, nullptr)) {
            // list.windows points into the reply, so the ids are copied out before the wipe frees
            // it.
            out.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
            if (!out.empty()) return out;
        }
    }
    // No window manager: the top-level windows are the root's children.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        xcb_window_t* kids = xcb_query_tree_children(tree);
        out.assign(kids, kids + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return out;
}

}  // namespace

std::vector<ForeignWindow> X11Windows::WindowsOfProcess(std::uint32_t pid) {
    std::vector<ForeignWindow> result;
    if (!s_->conn || !s_->ewmhReady) return result;
    xcb_connection_t* c = s_->conn;
    for (xcb_window_t w : TopLevels(c, &s_->ewmh, s_->ewmhReady, s_->root)) {
        std::uint32_t owner = 0;
        // The owner comes from _NET_WM_PID, a property the client sets itself; a window without it
        // is skipped, whatever process it belongs to.
        if (!xcb_ewmh_get_wm_pid_reply(&s_->ewmh, xcb_ewmh_get_wm_pid(&s_->ewmh, w), &owner,
                                       nullptr) ||
            owner != pid) {
            continue;
        }
        ForeignWindow fw;
        fw.id = w;
        fw.visible = IsVisible(w);
        // The length of 256 counts 32-bit units, so up to 1024 bytes of the property are read.
        xcb_get_property_reply_t* cls = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        if (cls) {
            const char* v = static_cast<const char*>(xcb_get_property_value(cls));
            const int n = xcb_get_property_value_length(cls);
            // "instance\0class\0"
            const void* nul = std::memchr(v, '\0', std::size_t(n));
            // For "foo\0Bar\0" n is 8, the first null is at 3, klass starts at 4 and rest is 4,
            // which gives "Bar". The property need not end in a null, hence strnlen with the
            // remaining length. A missing property has length 0, finds no null and leaves the
            // class empty.
            if (nul) {
                const char* klass = static_cast<const char*>(nul) + 1;
                const int rest = n - int(klass - v);
                if (rest > 0) fw.windowClass.assign(klass, strnlen(klass, std::size_t(rest)));
            }
            std::free(cls);
        }
        xcb_ewmh_get_atoms_reply_t types;
        if (xcb_ewmh_get_wm_window_type_reply(&s_->ewmh, xcb_ewmh_get_wm_window_type(&s_->ewmh, w),
                                              &types, nullptr)) {
            for (std::uint32_t i = 0; i < types.atoms_len; ++i) {
                // A window may list several types in order of preference; a dialog type at any
                // place in the list counts.
                if (types.atoms[i] == s_->ewmh._NET_WM_WINDOW_TYPE_DIALOG) fw.dialog = true;
            }
            xcb_ewmh_get_atoms_reply_wipe(&types);
        }
        result.push_back(std::move(fw));
    }
    return result;
}

bool X11Windows::IsVisible(std::uint32_t window) {
    if (!s_->conn) return false;
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
        s_->conn, xcb_get_window_attributes(s_->conn, window), nullptr);
    if (!a) return false;
    // Viewable means that the window and all its ancestors are mapped, so a mapped window inside
    // an unmapped frame gives false. So does a window destroyed in the meantime, through the null
    // reply above.
    const bool viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// The rectangle counts only when this returns true, because the size is filled in before the
// position query, which can still fail if the window goes away.
bool X11Windows::OuterRect(std::uint32_t window, WindowRect& rect) {
    if (!s_->conn) return false;
    xcb_connection_t* c = s_->conn;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return false;
    rect.width = g->width + 2 * g->border_width;
    rect.height = g->height + 2 * g->border_width;
    std::free(g);
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to root coordinates instead.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, s_->root, 0, 0), nullptr);
    if (!t) return false;
    rect.x = t->dst_x;
    rect.y = t->dst_y;
    std::free(t);
    if (s_->ewmhReady) {
        // A window manager's frame belongs to the outer rectangle.
        xcb_ewmh_get_extents_reply_t ext;
        // With extents of 4 left, 4 right, 24 top and 4 bottom, an 800x600 window at (104, 124)
        // becomes 808x628 at (100, 100). Without the property the rectangle stays as it is.
        if (xcb_ewmh_get_frame_extents_reply(&s_->ewmh, xcb_ewmh_get_frame_extents(&s_->ewmh, window),
                                             &ext, nullptr)) {
            rect.x -= int(ext.left);
            rect.y -= int(ext.top);
            rect.width += int(ext.left + ext.right);
            rect.height += int(ext.top + ext.bottom);
        }
    }
    return true;
}

void X11Windows::Move(std::uint32_t window, int x, int y) {
    if (!s_->conn) return;
    // The values must follow the order of the mask bits, x before y. Negative coordinates survive
    // the cast, because the server reads the words as signed.
    const std::uint32_t values[] = {std::uint32_t(x), std::uint32_t(y)};
    xcb_configure_window(s_->conn, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // xcb only queues requests; without the flush the move could sit in the buffer until a later
    // call sends it.
    xcb_flush(s_->conn);
}

void X11Windows::Show(std::uint32_t window) {
    if (!s_->conn) return;
    // A window manager can intercept the request and map the window itself, so IsVisible may still
    // answer false right after this returns.
    xcb_map_window(s_->conn, window);
    xcb_flush(s_->conn);
}

}  // namespace twplatform
