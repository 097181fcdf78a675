#pragma once
// The cloud-account notifies the panels and dialogs send to the device-login module: a command,
// kind notify, and up to three UTF-8 text fields of 256 bytes at 64, 320 and 576, each kept with
// its terminating zero. A text that does not fit is refused, never cut: a cut password would
// register or log in with a secret nobody typed.

#include <QString>

#include <utility>
#include <vector>

#include "logic/LogicMsg.h"

class QWidget;

namespace cloudnotify {

// Largest UTF-8 text a field holds (its last byte stays zero).
constexpr int kMaxTextBytes = MsgOff::TextSize - 1;

// The notify with its fields (offset, text); false when a text is longer than kMaxTextBytes.
bool Build(int command, const std::vector<std::pair<int, QString>>& fields, Inner_Msg_t* out);

// Sends through the main window; false when there is none to send it.
bool Send(Inner_Msg_t* msg);

// Shows a translated key (or a ready text) in the client's modal message box without parent.
void ShowKey(const char* key);
void ShowText(const QString& text);

// The key shown when a field's text is too long.
constexpr const char* kTooLongKey = "Device.The text is too long";

}  // namespace cloudnotify
