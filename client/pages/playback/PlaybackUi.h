#pragma once
// Small helpers the playback page and its panels share: the modal message box (replaceable, so
// tests read the text instead of answering a box) and the key text look-up.

#include <QString>

#include <functional>

namespace playbackui {

// Shows text in the common message box; returns the box's result (1 when confirmed).
int ShowMessage(const QString& text);
// Tests: every message goes to sink instead of a box (null restores the box).
void SetMessageSink(std::function<int(const QString&)> sink);
// Translated text of a key.
QString Tr(const char* key);

}  // namespace playbackui
