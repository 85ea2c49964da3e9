// What a click handler returns and the window's dispatcher runs.
#pragma once

#include <functional>

namespace lodestar {

// The actions of the window; the numbers are part of the interface between pages and window.
enum class Action : int {
    None = 0,
    Repaint = 1,
    Play = 2,
    Repair = 3,
    Reinstall = 4,
    ChangeFolder = 5,
    Cancel = 6,
    ToggleShortcut = 7,
    OpenLink = 8,
    CheckoutMembership = 9,
    SignIn = 10,
    SignOut = 11,
    CycleRenderer = 12,
    ToggleStonemark = 13,
    ToggleMossling = 14,
    OpenGameFolder = 15,
    CheckoutItem = 16,
};

// A callable without arguments run when its region is clicked; it may change window state.
using ClickHandler = std::function<Action()>;

}  // namespace lodestar
