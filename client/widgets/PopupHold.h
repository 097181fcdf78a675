#pragma once
// Warnings that come by themselves (the overload toast, the CPU/RAM pop-up) wait while the
// operator has a pop-up open: a window shown over an open menu takes the pointer grab or the
// activation from it, the menu closes, and the operator's next click lands on what lay under it.

#include <functional>

class QWidget;

// Marks a pop-up that a warning raises itself, so that other warnings do not wait for it.
void MarkWarningPopup(QWidget* popup);

// True while a pop-up the operator opened (a menu, a combo box's list) is up.
bool OperatorPopupOpen();

// Runs show now when no such pop-up is up, otherwise as soon as the last one has closed.
// The wait belongs to owner: a later call replaces the waiting show, and deleting owner
// drops it. Returns true when show ran at once.
bool ShowWhenNoPopup(QWidget* owner, std::function<void()> show);

// Drops a show that owner's ShowWhenNoPopup still holds back.
void DropHeldShow(QWidget* owner);
