// Drop-downs, the keyboard input of the search fields, Escape and Tab, and the pending link.
//
// Index:
//   OpenDropdownKey, DropdownOption, DrawDropdown, DrawOpenDropdown, ToggleDropdown
//   DiscardOpenDropdownList            start of every paint
//   OnTextKey                          one typed character
//   PendingLinkUrl, BuildSiteLink, SetPendingLink
#pragma once

#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// Key of the open drop-down; empty when none is open.
extern std::string OpenDropdownKey;

struct DropdownOption {
    QString label;
    ClickHandler onSelect;
};

// Draws a select box at rect (page coordinates) showing valueText, registers its toggle region
// and keeps the options for the pop-up when this drop-down is the open one.
void DrawDropdown(QPainter& g, const std::string& key, const QRectF& rect, const QString& valueText,
                  std::vector<DropdownOption> options);
// Draws the open list, if any, and registers its regions in the Dropdown layer.
void DrawOpenDropdown(QPainter& g);
// Drops the list made by the previous paint.
void DiscardOpenDropdownList();
// True while a list was made by this paint (tests).
bool HasOpenDropdownList();
// The select box's click handler; Repaint.
Action ToggleDropdown(const std::string& key);

// Handles one typed UTF-16 character; true when something changed and the window must repaint.
bool OnTextKey(char16_t ch);

// A copy of the pending link.
QString PendingLinkUrl();
// The pending link becomes the site's origin followed by path; OpenLink.
Action BuildSiteLink(const QString& path);
// When the site check accepts the url, it becomes the pending link and action is returned;
// otherwise the link stays and None is returned.
Action SetPendingLink(const std::string& url, Action action);
// The site's origin: "https://" and the site host, no trailing slash.
QString SiteOrigin();

// Empties the drop-down state, the pending link and the search texts (tests).
void ResetDropdownState();

}  // namespace lodestar
