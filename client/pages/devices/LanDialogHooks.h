#pragma once
// How the LAN search, import and export dialogs run their modal dialogs and tell the operator
// something: a message box (OK, or OK and Cancel), a sliding hint, a modal run. Tests replace
// them; null restores the real boxes. GUI thread only.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace lanui {

// Message box; withCancel adds Cancel. Returns the box's result (1 for OK).
using TellHook = std::function<int(QWidget* parent, const QString& text, bool withCancel)>;
// Sliding hint (mode 0) with the given parent.
using HintHook = std::function<void(QWidget* parent, const QString& text)>;
// Modal run of a dialog; returns what exec would.
using RunHook = std::function<int(QDialog& dialog)>;

void SetTellHook(TellHook hook);
void SetHintHook(HintHook hook);
void SetRunHook(RunHook hook);

int Tell(QWidget* parent, const QString& text, bool withCancel = false);
void Hint(QWidget* parent, const QString& text);
int Run(QDialog& dialog);

}  // namespace lanui
