// The action dispatcher: what every click handler's action does, and the web window's
// callbacks.
//
// Index:
//   HandleAction                 carries out one action on the window thread
//   ChooseInstallFolder, ApplyChosenFolder   the folder picker of ChangeFolder
//   OpenItemCheckoutWindow, MakeWebWindowOptions, SignInAddress
//   SetPendingCheckoutItem       the Store item of the next CheckoutItem
//   RepaintCallback, CheckoutOutcomeToState, CheckoutOutcomeToPage, MakeCheckoutOutcomeReopen
//   DialogHooks                  the reinstall question and the folder picker (tests answer)
//   CheckoutStatusSinks          the Zenith page's status sinks
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "window/page_state.h"
#include "window/toolkit/action.h"
#include "window/web_host.h"

namespace lodestar {

void HandleAction(Action action);

// The folder picker; a cancelled or failed pick changes nothing.
void ChooseInstallFolder();
// Steps after a folder was picked: the new install folder and its state, then a check job.
void ApplyChosenFolder(const std::string& chosen);

// Opens an item's checkout; its outcomes name that item.
void OpenItemCheckoutWindow(const QString& address, const std::string& itemId);
checkout::WebOptions MakeWebWindowOptions();
// The site's sign-in page with the return address of the membership page.
QString SignInAddress();

void RepaintCallback();
void CheckoutOutcomeToState(checkout::Outcome outcome);
void CheckoutOutcomeToPage(checkout::Outcome outcome, const std::string& itemId);
// The outcome callback of a sign-in opened before an item checkout; holds the item address
// and the item.
std::function<void(checkout::Outcome)> MakeCheckoutOutcomeReopen(const QString& address,
                                                                 const std::string& itemId);
// The shop sets the item together with the pending link of a CheckoutItem it returns; the
// dispatcher takes it with the link, so each checkout window's outcomes name its own item.
void SetPendingCheckoutItem(const std::string& itemId);

// The modal questions of the dispatcher; the defaults show the real dialogs.
struct DialogHooks {
    // The reinstall question; true for Yes ("No" is the default button).
    std::function<bool(const QString& text)> askReinstall;
    // The folder picker; nullopt when cancelled.
    std::function<std::optional<std::string>(const QString& title)> pickFolder;
};
DialogHooks& Dialogs();
void ResetDialogs();

// The Zenith page installs ShowZenithCheckoutStatus and ShowItemCheckoutStatus here.
struct CheckoutStatusSinks {
    std::function<void(CheckoutPanelState)> showZenith;
    std::function<void(CheckoutPanelState, const std::string& itemId)> showItem;
};
CheckoutStatusSinks& CheckoutSinks();

// The text of the reinstall question.
QString ReinstallQuestionText();

}  // namespace lodestar
